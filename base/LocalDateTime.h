#pragma once

#include <cstdint>
#include <string>

namespace varonel {

// A local wall-clock reading, as the user's clock shows it.
struct LocalDateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  // Milliseconds since 1970-01-01 00:00:00 of the same local clock.
  std::int64_t toEpochMs() const;
  static LocalDateTime fromEpochMs(std::int64_t ms);
  LocalDateTime addMs(std::int64_t ms) const { return fromEpochMs(toEpochMs() + ms); }
  // 1 = Monday ... 7 = Sunday
  int dayOfWeek() const;

  // "2026-12-12 16:31:40"
  std::string toString() const;

  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

}  // namespace varonel
