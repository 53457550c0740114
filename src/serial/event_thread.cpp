/*
 * Runs one worker thread per port that serves events while the port stays active. Destruction ends
 * the port's event thread before joining it.
 */
#include "serial/event_thread.h"

#include "serial/serial_port.h"

namespace qz {

TEventThread::~TEventThread() {
  port_.EndEventThread();
  std::lock_guard guard(startLock_);
  thread_.Join();
}

void TEventThread::Resume() {
  std::lock_guard guard(startLock_);
  if (!thread_.Joinable()) thread_ = Thread([this] { Execute(); });
}

bool TEventThread::IsCurrent() const {
  std::lock_guard guard(startLock_);
  return thread_.IsCurrent();
}

void TEventThread::Execute() {
  while (port_.WaitUntilActive()) port_.ServeEvents();
}

}  // namespace qz
