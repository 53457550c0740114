#pragma once
// The driver's threads, locks and condition variables.
//
// On POSIX they are the standard library's. On Windows the standard
// library's run on the POSIX-threads layer that the runtime links into the
// DLL, and that layer keeps process-wide state it never gives back when the
// DLL is unloaded: a thread-local slot, a record with a duplicated thread
// handle for every thread that waits or asks for its own identity (the
// host's thread in Done), the kernel objects of locks that are never
// destroyed. A host that reloads the driver would lose some of each with
// every reload. There these are the system's own instead (slim
// reader/writer locks, condition variables, threads joined by their
// handle), which keep nothing once the objects are gone.

#include <chrono>
#include <functional>

#ifdef _WIN32
#include <mutex>  // std::unique_lock
#else
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>
#endif

namespace qz {

#ifdef _WIN32

// A lock that can also be held shared; never recursive.
class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() noexcept;
  bool try_lock() noexcept;
  void unlock() noexcept;
  void lock_shared() noexcept;
  bool try_lock_shared() noexcept;
  void unlock_shared() noexcept;

 private:
  friend class ConditionVariable;
  void* srw_ = nullptr;  // an SRWLOCK; all zero is its initial state
};
using SharedMutex = Mutex;

class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  void notify_one() noexcept;
  void notify_all() noexcept;

  void wait(std::unique_lock<Mutex>& lock) { WaitMs(*lock.mutex(), kForever); }
  template <class Predicate>
  void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
    while (!ready()) wait(lock);
  }
  // Like std::condition_variable::wait_for: the predicate's value at the end.
  template <class Rep, class Period, class Predicate>
  bool wait_for(std::unique_lock<Mutex>& lock, const std::chrono::duration<Rep, Period>& time, Predicate ready) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::ceil<Clock::duration>(time);
    while (!ready()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return ready();
      WaitMs(*lock.mutex(), left < kForever ? static_cast<unsigned long>(left) : kForever - 1);
    }
    return true;
  }

 private:
  static constexpr unsigned long kForever = 0xFFFFFFFFul;  // INFINITE
  void WaitMs(Mutex& mutex, unsigned long ms);
  void* cv_ = nullptr;  // a CONDITION_VARIABLE; all zero is its initial state
};

#else

using Mutex = std::mutex;
using SharedMutex = std::shared_mutex;
using ConditionVariable = std::condition_variable;

#endif

// A thread that runs one function and is joined. A thread still joinable
// when the object goes is joined first, unless the object goes in that very
// thread, which then runs on to its end alone.
class Thread {
 public:
  Thread() = default;
  // Starts body at once; throws when the system refuses a thread.
  explicit Thread(std::function<void()> body);
  ~Thread();
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;

  bool Joinable() const;
  // Waits until the thread has ended entirely: on Windows until its code
  // and that of its exit have run, so the module may go right after.
  void Join();
  // Whether the caller is this thread.
  bool IsCurrent() const;

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
  unsigned long id_ = 0;
#else
  std::thread thread_;
#endif
};

}  // namespace qz
