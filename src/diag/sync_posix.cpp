/*
 * Implements Thread on std::thread. Destruction and move-assignment join a running thread, but
 * when the running thread itself destroys or overwrites its own Thread, they detach it instead,
 * because a thread that joins itself gets an exception.
 */
#include "diag/sync.h"

#include <utility>

namespace qz {

Thread::Thread(std::function<void()> body) : thread_(std::move(body)) {}

Thread::~Thread() {
  if (Joinable() && !IsCurrent()) Join();
  if (thread_.joinable()) thread_.detach();  // a thread that ends itself
}

Thread::Thread(Thread&& other) noexcept : thread_(std::move(other.thread_)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    if (Joinable() && !IsCurrent()) Join();
    if (thread_.joinable()) thread_.detach();
    thread_ = std::move(other.thread_);
  }
  return *this;
}

bool Thread::Joinable() const { return thread_.joinable(); }

void Thread::Join() {
  if (thread_.joinable()) thread_.join();
}

bool Thread::IsCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

}  // namespace qz
