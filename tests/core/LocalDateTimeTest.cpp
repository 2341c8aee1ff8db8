/*
 * Checks that LocalDateTime survives a round trip through epoch milliseconds, including a leap day
 * and a time just before the epoch. It also checks adding a day of milliseconds and the weekday
 * numbering.
 */
#include <gtest/gtest.h>

#include "base/LocalDateTime.h"

namespace varonel {
namespace {

TEST(LocalDateTime, RoundTripsAcrossLeapDaysAndEpochs) {
  for (const LocalDateTime& t : {LocalDateTime{2024, 2, 29, 23, 59, 59, 999}, LocalDateTime{1969, 12, 31, 0, 0, 0, 1},
                                 LocalDateTime{2100, 3, 1, 12, 0, 0, 0}}) {
    EXPECT_EQ(LocalDateTime::fromEpochMs(t.toEpochMs()), t) << t.toString();
  }
  EXPECT_EQ((LocalDateTime{2024, 2, 28, 12, 0, 0, 0}).addMs(86400000), (LocalDateTime{2024, 2, 29, 12, 0, 0, 0}));
  // dayOfWeek numbers Saturday as 6.
  EXPECT_EQ((LocalDateTime{2026, 12, 12, 0, 0, 0, 0}).dayOfWeek(), 6);  // a Saturday
}

}  // namespace
}  // namespace varonel
