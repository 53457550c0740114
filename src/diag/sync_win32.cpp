/*
 * Implements Mutex and ConditionVariable on Windows SRW locks and condition variables, each kept
 * in a pointer-sized field, and implements Thread on a C-runtime thread handle plus its id. A
 * Thread joins in its destructor and on move-assignment unless the wrapped thread is the caller;
 * in that case only the handle is closed and the thread runs on.
 */
#include "diag/sync.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h.
#include <process.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace qz {

namespace {

// The casts below treat the void* fields as the OS objects, which holds only while each object is
// no larger than a pointer; this check stops the build otherwise.
static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

PSRWLOCK Srw(void*& storage) { return reinterpret_cast<PSRWLOCK>(&storage); }
PCONDITION_VARIABLE Cv(void*& storage) { return reinterpret_cast<PCONDITION_VARIABLE>(&storage); }

unsigned __stdcall RunBody(void* argument) {
  // Taking ownership first means the std::function is deleted whether the body returns or throws.
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  try {
    (*body)();
  } catch (...) {
    // Nothing may unwind out of a thread.
  }
  return 0;
}

}  // namespace

void Mutex::lock() noexcept { AcquireSRWLockExclusive(Srw(srw_)); }
bool Mutex::try_lock() noexcept { return TryAcquireSRWLockExclusive(Srw(srw_)) != FALSE; }
void Mutex::unlock() noexcept { ReleaseSRWLockExclusive(Srw(srw_)); }
void Mutex::lock_shared() noexcept { AcquireSRWLockShared(Srw(srw_)); }
bool Mutex::try_lock_shared() noexcept { return TryAcquireSRWLockShared(Srw(srw_)) != FALSE; }
void Mutex::unlock_shared() noexcept { ReleaseSRWLockShared(Srw(srw_)); }

void ConditionVariable::notify_one() noexcept { WakeConditionVariable(Cv(cv_)); }
void ConditionVariable::notify_all() noexcept { WakeAllConditionVariable(Cv(cv_)); }

// Returns after a wake, a spurious wake or ms milliseconds, and the result is dropped, so a caller
// cannot tell which and must test its own condition again.
void ConditionVariable::WaitMs(Mutex& mutex, unsigned long ms) {
  // Held exclusively, as a unique_lock holds it.
  SleepConditionVariableSRW(Cv(cv_), Srw(mutex.srw_), ms, 0);
}

Thread::Thread(std::function<void()> body) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  unsigned id = 0;
  // The C runtime's own start, so that its per-thread data is set up and
  // released with the thread.
  const std::uintptr_t handle = _beginthreadex(nullptr, 0, &RunBody, owned.get(), 0, &id);
  // On failure owned still holds the body and frees it as the exception leaves.
  if (handle == 0) throw std::runtime_error("no thread");
  owned.release();  // the thread owns it now
  handle_ = reinterpret_cast<void*>(handle);
  id_ = id;
}

Thread::~Thread() {
  if (Joinable() && !IsCurrent()) Join();
  if (handle_) CloseHandle(handle_);
}

Thread::Thread(Thread&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), id_(std::exchange(other.id_, 0)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    if (Joinable() && !IsCurrent()) Join();
    if (handle_) CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

bool Thread::Joinable() const { return handle_ != nullptr; }

void Thread::Join() {
  if (!handle_) return;
  WaitForSingleObject(handle_, INFINITE);
  CloseHandle(handle_);
  handle_ = nullptr;
  id_ = 0;
}

// Join clears the handle, so a joined Thread is never current.
bool Thread::IsCurrent() const { return handle_ && id_ == GetCurrentThreadId(); }

}  // namespace qz
