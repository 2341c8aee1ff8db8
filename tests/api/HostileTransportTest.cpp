/*
 * Drives CurlHttpClient against a server that misbehaves in chosen ways and checks what each
 * request returns and how long it takes. quickLimits keeps the time-outs and size caps small
 * enough to trip within a second or two. The tests cover every reply shape over GET and POST, the
 * deadline on a dripping reply, the separate cap for list replies, the built-in caps on an endless
 * stream, and shutdown ending a request in flight.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/TaskRunner.h"
#include "client/api/CurlHttpClient.h"
#include "tests/support/HostileServer.h"

namespace varonel {
namespace {

using test::HostileServer;
using Shape = HostileServer::Shape;
using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// GETs get a 600 ms read time-out and a 1500 ms deadline. A POST's deadline is its own read
// time-out plus 700 ms. Bodies are capped at 1000 bytes, and list replies at 5000.
TransportLimits quickLimits() {
  TransportLimits l;
  l.getReadTimeoutMs = 600;
  l.getDeadlineMs = 1500;
  l.postDeadlineMarginMs = 700;
  l.replyBodyCap = 1000;
  l.listReplyBodyCap = 5000;
  return l;
}

// Each reply shape through both operations: what the caller sees, and how long it took at most.
TEST(HostileReplies, EveryShapeEndsInTimeWithAClearOutcome) {
  struct Case {
    const char* name;
    HostileServer::Reply reply;
    bool ok;
    std::string body;   // when ok
    std::string error;  // when not ok
  };
  const std::string json = R"({"id":"1"})";
  // A body longer than its stated length is cut to that length, and a truncated one is an error. A
  // NUL stays in the body, while an undefined GBK byte and a truncated character at the end each
  // become U+FFFD.
  const Case cases[] = {
      {"normal", {Shape::Normal, json}, true, json, ""},
      {"truncated", {Shape::Truncated, json}, false, "", "Transferred a partial file"},
      {"longer than said", {Shape::LongerThanSaid, json + json}, true, json, ""},
      {"stall", {Shape::Stall, json}, false, "", "read timed out after 600 ms"},
      {"drip", {Shape::Drip, std::string(100, ' ') + json, 200, 100}, false, "", "no complete reply within "},
      {"huge length", {Shape::HugeLength, "x"}, false, "", "the reply is longer than 1000 bytes"},
      {"endless", {Shape::Endless, "0123456789"}, false, "", "the reply is longer than 1000 bytes"},
      {"close at once", {Shape::CloseAtOnce, ""}, false, "", "Server returned nothing (no headers, no data)"},
      {"not http", {Shape::NotHttp, json}, false, "", "Unsupported protocol"},
      {"error status", {Shape::Normal, "oops", 500}, false, "", "HTTP status 500"},
      {"nul and bad gbk",
       {Shape::Normal, std::string("a\0b\xFF\xD5", 5)},
       true,
       std::string("a\0b", 3) + "\xEF\xBF\xBD\xEF\xBF\xBD",
       ""},
      {"at the cap", {Shape::Normal, std::string(1000, 'c')}, true, std::string(1000, 'c'), ""},
      {"over the cap", {Shape::Normal, std::string(1001, 'c')}, false, "", "the reply is longer than 1000 bytes"},
  };
  for (const auto& c : cases) {
    HostileServer server;
    server.on("/r", c.reply);
    CurlHttpClient http(CodePage("GBK"), quickLimits());
    for (const bool post : {false, true}) {
      const auto start = Clock::now();
      // The POST's third argument, 600 ms, is its read time-out, so its deadline is 600 + 700 =
      // 1300 ms against the GET's 1500 ms.
      const HttpReply r = post ? http.postForm(server.url("/r"), {"a=1"}, 600) : http.get(server.url("/r"));
      const long long ms = msSince(start);
      SCOPED_TRACE(std::string(c.name) + (post ? " POST" : " GET"));
      EXPECT_EQ(r.ok, c.ok) << r.error;
      EXPECT_EQ(r.body, c.body);
      // Only the start of the error is compared, because the drip message ends with the deadline,
      // which differs between the two methods.
      EXPECT_EQ(r.error.substr(0, c.error.size()), c.error);
      // the longest a request may take: 1500 ms for a GET, the read time-out plus 700 ms for a POST
      EXPECT_LT(ms, 1300 + 700);
    }
  }
}

TEST(HostileReplies, DripIsCutAtTheDeadlineNotAtTheEndOfTheBody) {
  HostileServer server;
  // 60 bytes a tenth of a second apart: six seconds for the whole body
  server.on("/drip", {Shape::Drip, std::string(50, ' ') + R"({"id":"1"})", 200, 100});
  CurlHttpClient http(CodePage("GBK"), quickLimits());
  auto start = Clock::now();
  // A 400 ms read time-out makes the POST deadline 400 + 700 = 1100 ms, long before the six-second
  // body ends; the GET below stops at its fixed 1500 ms.
  HttpReply r = http.postForm(server.url("/drip"), {"a=1"}, 400);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "no complete reply within 1100 ms");
  EXPECT_GE(msSince(start), 1100);
  EXPECT_LT(msSince(start), 2500);
  start = Clock::now();
  r = http.get(server.url("/drip"));
  EXPECT_EQ(r.error, "no complete reply within 1500 ms");
  EXPECT_LT(msSince(start), 2500);
}

TEST(HostileReplies, ListRepliesHaveTheirOwnCap) {
  HostileServer server;
  server.on("/list", {Shape::Normal, std::string(4000, 'l')});
  CurlHttpClient http(CodePage("GBK"), quickLimits());
  // A 4000-byte body fits the 5000-byte list cap but not the 1000-byte ordinary one. getText gives
  // the empty text and postForm fails, while the list variants return the body.
  EXPECT_EQ(http.getText(server.url("/list")), "");
  EXPECT_EQ(http.getListText(server.url("/list")), std::string(4000, 'l'));
  EXPECT_FALSE(http.postForm(server.url("/list"), {"a=1"}, 600).ok);
  EXPECT_TRUE(http.postFormForList(server.url("/list"), {"a=1"}, 600).ok);
}

TEST(HostileReplies, AnEndlessStreamStopsAtTheBuiltInCaps) {
  HostileServer server;
  server.on("/endless", {Shape::Endless, std::string(65536, 'e')});
  // A default client uses the built-in caps: 4194304 bytes for ordinary replies and 16777216 for
  // list replies, chosen by get's second argument.
  CurlHttpClient http;
  HttpReply r = http.get(server.url("/endless"));
  EXPECT_EQ(r.error, "the reply is longer than 4194304 bytes");
  r = http.get(server.url("/endless"), kListReplyBodyCap);
  EXPECT_EQ(r.error, "the reply is longer than 16777216 bytes");
  // the client stopped reading: what the server got out is the caps and what the sockets buffer
  EXPECT_LT(server.bytesSent("/endless"), kReplyBodyCap + kListReplyBodyCap + (std::size_t{16} << 20));
}

TEST(HostileReplies, ShutdownEndsRequestsInFlightAndRefusesNewOnes) {
  HostileServer server;
  server.on("/drip", {Shape::Drip, std::string(100, ' '), 200, 100});
  CurlHttpClient http;
  HttpReply inFlight;
  Clock::time_point shutdownAt;
  {
    // a worker holding a slow request, like the login's domain check; the runner joins it when destroyed
    ThreadTaskRunner workers;
    workers.run([&] { inFlight = http.postForm(server.url("/drip"), {"checkcode=1"}, 2000); });
    // Waits until the server has begun sending, so shutdown meets a request that is already in
    // progress.
    while (server.bytesSent("/drip") == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    shutdownAt = Clock::now();
    http.shutdown();
  }
  // Measured after the block closes, so the time includes waiting for the worker: the request in
  // flight ended within 500 ms of shutdown.
  EXPECT_LT(msSince(shutdownAt), 500);
  EXPECT_FALSE(inFlight.ok);
  EXPECT_EQ(inFlight.error, "the program is ending");
  const auto start = Clock::now();
  // After shutdown, a new request fails at once without reaching the server, whose count stays at
  // one request.
  EXPECT_EQ(http.get(server.url("/drip")).error, "the program is ending");
  EXPECT_EQ(server.requests("/drip"), 1);
  EXPECT_LT(msSince(start), 100);
}

}  // namespace
}  // namespace varonel
