/*
 * Keeps the calling thread's message queue served while time passes. DispatchFor empties the
 * queue, blocks until input arrives or the slice ends, then empties the queue again; off Windows
 * it only sleeps. Pump and PumpUntil split their wait into slices of kSliceMs, so the deadline or
 * condition is rechecked about that often. Only PumpUntil scales its limit.
 */
#include "pump.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace wt {

namespace {

constexpr int kSliceMs = 10;

void DispatchFor(int ms) {
#ifdef _WIN32
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(ms), QS_ALLINPUT);
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
#else
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
#endif
}

}  // namespace

int Scaled(int ms) {
  // The value is read once per process; an unset, zero, negative or non-numeric variable gives a
  // scale of 1.
  static const int scale = [] {
    const char* text = std::getenv("QZ_WINE_TIME_SCALE");
    const int value = text ? std::atoi(text) : 1;
    return value > 0 ? value : 1;
  }();
  return ms * scale;
}

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void Pump(int ms) {
  const double end = NowMs() + ms;
  // The last slice is rounded up, so 3.4 ms left gives a wait of 4 and the loop never spins on a
  // zero wait.
  for (double left = ms; left > 0; left = end - NowMs()) DispatchFor(left < kSliceMs ? static_cast<int>(left) + 1 : kSliceMs);
}

bool PumpUntil(const std::function<bool()>& condition, int ms) {
  const double end = NowMs() + Scaled(ms);
  while (!condition()) {
    // The condition is tested before the deadline, so a condition that holds at the deadline still
    // returns true.
    if (NowMs() > end) return false;
    DispatchFor(kSliceMs);
  }
  return true;
}

}  // namespace wt
