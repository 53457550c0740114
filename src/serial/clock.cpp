/*
 * Reads the local wall clock into a LocalDateTime and derives millisecond counts from it.
 * Clock::SteadyMs builds a count from any clock's Now, while SystemClock replaces it with the
 * monotonic steady clock. The time-of-day helpers count from local midnight.
 */
#include "serial/clock.h"

#include <chrono>
#include <ctime>

namespace qz {

LocalDateTime SystemClock::Now() const {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  // Before the epoch the count is negative and so is its remainder, which is why 1000 is added
  // back below.
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     static_cast<int>(millis < 0 ? millis + 1000 : millis)};
}

std::int64_t Clock::SteadyMs() const {
  const LocalDateTime t = Now();
  // Days since 1970-01-01 of the civil date (proleptic Gregorian).
  const std::int64_t y = t.Year - (t.Month <= 2);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (t.Month + (t.Month > 2 ? -3 : 9)) + 2) / 5 + t.Day - 1;
  const std::int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  const std::int64_t ms = ((t.Hour * 60 + t.Minute) * 60 + t.Second) * 1000 + t.Millisecond;
  // The count follows local civil time, so it shifts with any change of the local clock.
  return days * 86'400'000 + ms;
}

std::int64_t SystemClock::SteadyMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {
// Constant-initialised: no guard of a function-local object, whose lock
// would belong to the runtime's thread layer.
constinit const SystemClock kSystemClock;
}  // namespace

const Clock& DefaultClock() { return kSystemClock; }

std::int32_t TimeOfDayCs(const Clock& clock) {
  const LocalDateTime t = clock.Now();
  // For example, 12:34:56.789 gives 45296 seconds × 100 + 78 = 4529678 centiseconds.
  return ((t.Hour * 60 + t.Minute) * 60 + t.Second) * 100 + t.Millisecond / 10;
}

std::int32_t TimeOfDayMs(const Clock& clock) {
  const LocalDateTime t = clock.Now();
  return ((t.Hour * 60 + t.Minute) * 60 + t.Second) * 1000 + t.Millisecond;
}

}  // namespace qz
