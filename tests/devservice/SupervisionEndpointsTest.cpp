/*
 * Exercises the development service's status-report endpoint, which counts the distinct uniqueids
 * reporting for one account within a 180 s window and answers kOverLimitToken once an account's
 * limit is passed. It also covers the endpoint's input checks and the account date check replies.
 * The fixture's report() posts an eight-field report and returns only the body, and
 * advanceSeconds() moves the service's millisecond clock, so each test is a timed script of
 * reports.
 */
#include <gtest/gtest.h>

#include "devservice/AccountReplies.h"
#include "tests/devservice/ServiceFixture.h"

namespace varonel {
namespace {

using test::ServiceFixture;

class SupervisionEndpoints : public ServiceFixture {
 protected:
  // In refusals the fields are numbered from 1: the uniqueid is field 4, the user field 5, and the
  // three numbers are fields 6 to 8.
  std::string report(const std::string& user, const std::string& uniqueid) {
    return post(Endpoint::StatusReport,
                {"127.0.1.3", "127.0.0.1", "10.8.0.2", uniqueid, user, "1024", "2048", "218000"})
        .body;
  }
  // Widens to 64 bits before scaling to milliseconds, so a large second count cannot overflow int.
  void advanceSeconds(int s) { *m_clock += static_cast<std::int64_t>(s) * 1000; }
};

// All three are within the 21 to 25 digit range the service checks: kA and kB have 25 digits and
// kC has 24.
const char* kA = "2024061112030412312345678";
const char* kB = "2024061112130712387654321";
const char* kC = "202406111214899912345678";

TEST_F(SupervisionEndpoints, OverLimitWhenMoreConnectionsReportWithinTheWindow) {
  EXPECT_EQ(report("demo", kA), "ok");
  advanceSeconds(218);
  EXPECT_EQ(report("demo", kA), "ok") << "one connection reporting again is fine";
  advanceSeconds(100);
  // At t=318 kA last reported at t=218, only 100 s earlier, so two connections count for an
  // account that allows one.
  EXPECT_EQ(report("demo", kB), kOverLimitToken) << "a second computer within 180 s of the first";
  advanceSeconds(118);
  // At t=436 kB's report from t=318 is 118 s old, so it still counts.
  EXPECT_EQ(report("demo", kA), kOverLimitToken);
  // The first computer stops; once its last report is 180 s old only one connection is left.
  advanceSeconds(100);
  // At t=536 kA's last report, from t=436, is only 100 s old, so the answer is still over the
  // limit.
  EXPECT_EQ(report("demo", kB), kOverLimitToken);
  advanceSeconds(218);
  // At t=754 kA's last report is 318 s old and outside the window, which leaves kB alone.
  EXPECT_EQ(report("demo", kB), "ok");
}

TEST_F(SupervisionEndpoints, AReconnectAfterADropIsNotOverTheLimit) {
  EXPECT_EQ(report("demo", kA), "ok");
  // Link dropped 10 s later, redialled at once: its first report comes 218 s after the new link is up.
  advanceSeconds(10 + 218);
  // At 228 s kA's only report is older than 180 s, so kB is the sole connection counted.
  EXPECT_EQ(report("demo", kB), "ok");
}

TEST_F(SupervisionEndpoints, TheLimitIsPerAccount) {
  EXPECT_EQ(report("twopc", kA), "ok");
  EXPECT_EQ(report("twopc", kB), "ok");
  // This account allows two connections, so only the third distinct uniqueid is over; demo below
  // is not affected by twopc's count.
  EXPECT_EQ(report("twopc", kC), kOverLimitToken);
  EXPECT_EQ(report("demo", kC), "ok");
  // An unknown user is still answered ok; the refusal is only recorded.
  EXPECT_EQ(report("nobody", kA), "ok");
  EXPECT_EQ(last().refusal, "unknown user \"nobody\"");
}

TEST_F(SupervisionEndpoints, MalformedReportsAreRefused) {
  HttpReply r = post(Endpoint::StatusReport, {"127.0.1.3", "127.0.0.1", "", "12345", "demo", "1", "2", "3"});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(last().refusal, "uniqueid must be 21 to 25 decimal digits, got \"12345\"");
  r = post(Endpoint::StatusReport, {"127.0.1.3", "127.0.0.1", "", kA, "demo", "1", "-2", "3"});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(last().refusal, "field 7 must be a decimal number, got \"-2\"");
}

TEST_F(SupervisionEndpoints, AccountDateCheckReplies) {
  const std::tuple<const char*, const char*, const char*> table[] = {
      {"demo", "demo123", "ok"},        {"expired", "expired123", "expire"},       {"usedup", "usedup123", "useup"},
      {"faulty", "faulty123", "error"}, {"reminder", "reminder123", "剩余天数:3"}, {"demo", "wrong", "error"},
  };
  for (const auto& [user, password, reply] : table) {
    HttpReply r = post(Endpoint::AccountDateCheck, {user, password});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.body, reply) << user;
  }
  // Only the last row's refusal is checked; a wrong password still gets a successful reply whose
  // body is error.
  EXPECT_EQ(last().refusal, "unknown user or wrong password \"demo\"");
}

}  // namespace
}  // namespace varonel
