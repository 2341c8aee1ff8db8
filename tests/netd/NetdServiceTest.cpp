/*
 * Drives NetdService directly, with no socket, on the sim backends set up by NetdServiceFixture.
 * Each test opens a connection with a peer description, feeds request lines to handle() and
 * compares the JSON replies, the sim's routes and DNS, the call counters, the journal's pending
 * entries and its file. Bad requests must be refused before any backend call or journal write, and
 * oversized lines reach the service through netd::LineBuffer and oversized(). A connection that
 * closes without release has its journalled changes undone, and a restarted service undoes what
 * the file held. NetdJournalTest covers a journal that cannot be written and a file whose last
 * line is torn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "netd/NetdService.h"
#include "platform/netd/NetdProtocol.h"
#include "platform/sim/SimInterfaceDns.h"
#include "platform/sim/SimIpHelper.h"
#include "tests/netcfg/TempDir.h"
#include "tests/netd/NetdServiceFixture.h"
#include "tests/netd/NetdTestText.h"

namespace varonel {
namespace {

using test::FileText;
using test::RoutesText;

const std::string kRoute =
    R"({"destination":"10.1.0.0","mask":"255.255.0.0","nextHop":"192.168.1.1","ifIndex":2,"type":4,"protocol":3})";

using NetdServiceTest = test::NetdServiceFixture<>;

// One refused request: the line sent and the exact reply it must get.
struct BadRequest {
  const char* line;
  const char* reply;
};

TEST_F(NetdServiceTest, ABadRequestGetsAnErrorAndChangesNothing) {
  const std::string before = RoutesText(ip);
  // Each case fails a different check. They cover non-objects and a non-string op, unknown ops,
  // unexpected or missing members, malformed addresses, a non-contiguous mask, host bits outside
  // the mask, numbers that are negative, too large or fractional, and route type 2. They also
  // cover server lists with a name, a semicolon, a space, an empty item or nine entries where
  // eight is the limit, and adapter names that are a path, contain a space or are too long.
  const BadRequest cases[] = {
      {"", R"({"error":"not a JSON object with an \"op\""})"},
      {"route.add 10.0.0.0", R"({"error":"not a JSON object with an \"op\""})"},
      {R"([{"op":"route.add"}])", R"({"error":"not a JSON object with an \"op\""})"},
      {R"({"op":7})", R"({"error":"not a JSON object with an \"op\""})"},
      {R"({"op":"route.flush"})", R"({"error":"route.flush: unknown request"})"},
      {R"({"op":"x\ny"})", R"({"error":"x\ny: unknown request"})"},
      {R"({"op":"routes","all":true})", R"({"error":"routes: unexpected member \"all\""})"},
      {R"({"op":"route.add"})", R"({"error":"route.add: member \"row\" missing"})"},
      {R"({"op":"route.add","row":"10.1.0.0/16"})", R"({"error":"route.add: row: not an object"})"},
      {R"({"op":"route.add","row":{"destination":"10.1.0.0","mask":"255.255.0.0"}})",
       R"({"error":"route.add: row: member \"nextHop\" missing"})"},
      {R"({"op":"route.add","row":{"destination":"10.1.0.256","mask":"255.255.0.0","nextHop":"192.168.1.1"}})",
       R"({"error":"route.add: row: \"destination\" is not a dotted IPv4 address: \"10.1.0.256\""})"},
      {R"({"op":"route.add","row":{"destination":"10.1.0.0","mask":"255.255.0.0","nextHop":" 192.168.1.1"}})",
       R"({"error":"route.add: row: \"nextHop\" is not a dotted IPv4 address: \" 192.168.1.1\""})"},
      {R"({"op":"route.add","row":{"destination":"10.1.0.0","mask":"255.0.255.0","nextHop":"192.168.1.1"}})",
       R"({"error":"route.add: row: mask \"255.0.255.0\" is not a contiguous mask"})"},
      {R"({"op":"route.add","row":{"destination":"10.1.2.0","mask":"255.255.0.0","nextHop":"192.168.1.1"}})",
       R"({"error":"route.add: row: destination 10.1.2.0 has bits outside its mask 255.255.0.0"})"},
      {R"({"op":"route.delete","row":{"destination":"0.0.0.0","mask":"0.0.0.0","nextHop":"192.168.1.1","ifIndex":-2}})",
       R"({"error":"route.delete: row: \"ifIndex\" is not a whole number from 0 to 4294967295"})"},
      {R"({"op":"route.add","row":{"destination":"10.1.0.0","mask":"255.255.0.0","nextHop":"192.168.1.1","metric1":4294967296}})",
       R"({"error":"route.add: row: \"metric1\" is not a whole number from 0 to 4294967295"})"},
      {R"({"op":"route.add","row":{"destination":"10.1.0.0","mask":"255.255.0.0","nextHop":"192.168.1.1","ifIndex":2.5}})",
       R"({"error":"route.add: row: \"ifIndex\" is not a whole number from 0 to 4294967295"})"},
      {R"({"op":"route.add","row":{"destination":"10.1.0.0","mask":"255.255.0.0","nextHop":"192.168.1.1","dev":"eth0"}})",
       R"({"error":"route.add: row: unexpected member \"dev\""})"},
      {R"({"op":"route.add","row":{"destination":"10.1.0.0","mask":"255.255.0.0","nextHop":"192.168.1.1","type":2}})",
       R"x({"error":"route.add: row: type 2 is neither 3 (direct) nor 4 (indirect)"})x"},
      {R"({"op":"dns.write","adapter":"eth0","servers":"dns.example.com"})",
       R"({"error":"dns.write: \"servers\" is not a list of at most 8 comma-separated dotted IPv4 addresses"})"},
      {R"({"op":"dns.write","adapter":"eth0","servers":"1.1.1.1;reboot"})",
       R"({"error":"dns.write: \"servers\" is not a list of at most 8 comma-separated dotted IPv4 addresses"})"},
      {R"({"op":"dns.write","adapter":"eth0","servers":"1.1.1.1, 8.8.8.8"})",
       R"({"error":"dns.write: \"servers\" is not a list of at most 8 comma-separated dotted IPv4 addresses"})"},
      {R"({"op":"dns.write","adapter":"eth0","servers":"1.1.1.1,,8.8.8.8"})",
       R"({"error":"dns.write: \"servers\" is not a list of at most 8 comma-separated dotted IPv4 addresses"})"},
      {R"({"op":"dns.write","adapter":"eth0","servers":"1.1.1.1,1.1.1.2,1.1.1.3,1.1.1.4,1.1.1.5,1.1.1.6,1.1.1.7,1.1.1.8,1.1.1.9"})",
       R"({"error":"dns.write: \"servers\" is not a list of at most 8 comma-separated dotted IPv4 addresses"})"},
      {R"({"op":"dns.write","adapter":"../../etc/passwd","servers":"1.1.1.1"})",
       R"({"error":"dns.write: \"adapter\" is not an interface name"})"},
      {R"({"op":"dns.write","adapter":"eth0 eth1","servers":"1.1.1.1"})",
       R"({"error":"dns.write: \"adapter\" is not an interface name"})"},
      {R"({"op":"dns.write","adapter":"a-very-long-name","servers":"1.1.1.1"})",
       R"({"error":"dns.write: \"adapter\" is not an interface name"})"},
      {R"({"op":"dns.write","adapter":"eth0"})", R"({"error":"dns.write: member \"servers\" missing"})"},
      {R"({"op":"dns.static","adapter":2})", R"({"error":"dns.static: \"adapter\" is not an interface name"})"},
      {R"({"op":"dns.dhcp","adapter":".."})", R"({"error":"dns.dhcp: \"adapter\" is not an interface name"})"},
  };
  // open returns the connection's number, which the log shows as client 1.
  const auto c = service->open("uid 1000 pid 42");
  for (const auto& bad : cases) {
    EXPECT_EQ(service->handle(c, bad.line), bad.reply) << bad.line;
  }
  // Nothing reached the backends or the journal: no create or delete calls, no DNS write, no
  // pending entry and an empty journal file.
  EXPECT_EQ(RoutesText(ip), before);
  EXPECT_EQ(ip.createCalls(), 0);
  EXPECT_EQ(ip.deleteCalls(), 0);
  EXPECT_EQ(dns.writeCount(), 0);
  EXPECT_TRUE(journal->pending().empty());
  EXPECT_EQ(FileText(dir.path + "/netd-journal"), "");
  // Only the second log line is checked. It is the refusal of the first case, the empty line.
  EXPECT_EQ(log.lines().at(1),
            "client 1 (uid 1000 pid 42): refused a request that is not a JSON object with an \"op\"");
}

TEST_F(NetdServiceTest, AnOversizedLineIsRefusedAndTheNextRequestIsServed) {
  // LineBuffer keeps at most kMaxRequestBytes of a line. next() yields each complete Line, another
  // value for a line that grew past the limit, and None once nothing complete is left.
  netd::LineBuffer lines(netd::kMaxRequestBytes);
  // The request is otherwise valid, with kMaxRequestBytes spaces inside it, so its length alone
  // gets it refused.
  const std::string big = R"({"op":"route.add","row":)" + std::string(netd::kMaxRequestBytes, ' ') + kRoute + "}\n";
  const std::string good = R"({"op":"route.add","row":)" + kRoute + "}\n";
  // The long line arrives in pieces, the way a socket hands it over.
  std::vector<std::string> replies;
  const auto c = service->open("uid 1000 pid 42");
  auto drain = [&] {
    std::string line;
    for (auto n = lines.next(line); n != netd::LineBuffer::Next::None; n = lines.next(line))
      replies.push_back(n == netd::LineBuffer::Next::Line ? service->handle(c, line) : service->oversized(c));
  };
  // The reply text puts the limit at 262144, which is four 65536-byte chunks. The spaces therefore
  // push the line past the limit in the fifth chunk, before its newline arrives.
  for (std::size_t i = 0; i < big.size(); i += 65536) {
    lines.feed(big.data() + i, std::min<std::size_t>(65536, big.size() - i));
    drain();
  }
  lines.feed(good.data(), good.size());
  drain();
  // Exactly two replies: one refusal for the whole long line, not one per chunk, and the good line
  // served.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], R"({"error":"request longer than 262144 bytes"})");
  EXPECT_EQ(replies[1], R"({"code":0})");
  // Only the good request reached the backend.
  EXPECT_EQ(ip.createCalls(), 1);
}

TEST_F(NetdServiceTest, TheTablesAndTheDnsAreServedAsTheBackendsHaveThem) {
  const auto c = service->open("uid 0 pid 1");
  EXPECT_EQ(service->handle(c, R"({"op":"hello"})"), R"({"code":0,"dns":"sim"})");
  EXPECT_EQ(service->handle(c, R"({"op":"addresses"})"),
            R"({"code":0,"rows":[{"address":"192.168.1.10","ifIndex":2,"mask":"255.255.255.0"},)"
            R"({"address":"127.0.0.1","ifIndex":1,"mask":"255.0.0.0"}]})");
  EXPECT_EQ(service->handle(c, R"({"op":"dns.dhcp","adapter":"eth0"})"), R"({"servers":"192.168.1.1"})");
  // An adapter the sim does not know gives null servers rather than an error.
  EXPECT_EQ(service->handle(c, R"({"op":"dns.static","adapter":"wlan9"})"), R"({"servers":null})");
  // Deleting a route that isn't there passes the backend's code through, and the failed change
  // leaves no journal entry.
  EXPECT_EQ(service->handle(c, R"({"op":"route.delete","row":)" + kRoute + "}"), R"({"code":1168})");
  EXPECT_TRUE(journal->pending().empty());
}

// What a client connection leaves is undone when it goes, unless it released it.
TEST_F(NetdServiceTest, AConnectionThatGoesWithoutReleasingHasItsChangesUndone) {
  const std::string before = RoutesText(ip);
  const auto c = service->open("uid 1000 pid 42");
  // Deleting the home network's default route is also a change, which undo reverses by adding the
  // route back.
  const auto defaultRoute = R"({"op":"route.delete","row":{"destination":"0.0.0.0","mask":"0.0.0.0",)"
                            R"("nextHop":"192.168.1.1","ifIndex":2,"type":4,"protocol":3}})";
  EXPECT_EQ(service->handle(c, R"({"op":"route.add","row":)" + kRoute + "}"), R"({"code":0})");
  EXPECT_EQ(service->handle(c, defaultRoute), R"({"code":0})");
  // Two writes to eth0 leave one entry, so the journal holds three: the route added, the route
  // deleted and eth0's DNS.
  EXPECT_EQ(service->handle(c, R"({"op":"dns.write","adapter":"eth0","servers":"10.8.0.1"})"), R"({"written":true})");
  EXPECT_EQ(service->handle(c, R"({"op":"dns.write","adapter":"eth0","servers":"10.8.0.1,1.1.1.1"})"),
            R"({"written":true})");
  EXPECT_EQ(RoutesText(ip), "10.1.0.0/16 via 192.168.1.1 interface 2\n192.168.1.0/24 via 192.168.1.10 interface 2\n");
  EXPECT_EQ(journal->pending(c).size(), 3u);

  // Another connection's changes are not touched.
  const auto other = service->open("uid 1001 pid 43");
  const std::string otherRoute =
      R"({"destination":"10.2.0.0","mask":"255.255.0.0","nextHop":"192.168.1.1","ifIndex":2,"type":4})";
  EXPECT_EQ(service->handle(other, R"({"op":"route.add","row":)" + otherRoute + "}"), R"({"code":0})");

  service->close(c);
  EXPECT_EQ(RoutesText(ip),
            "0.0.0.0/0 via 192.168.1.1 interface 2\n10.2.0.0/16 via 192.168.1.1 interface 2\n"
            "192.168.1.0/24 via 192.168.1.10 interface 2\n");
  EXPECT_EQ(dns.readStatic("eth0"), "");
  EXPECT_EQ(journal->pending().size(), 1u);
  const auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "client 1 (uid 1000 pid 42): gone without releasing 3 change(s); undoing them"),
            lines.end());

  // release hands the connection's changes over as kept and reports how many, here 1. The close
  // that follows undoes nothing and leaves the journal file empty.
  EXPECT_EQ(service->handle(other, R"({"op":"release"})"), R"({"released":1})");
  const std::string kept = RoutesText(ip);
  service->close(other);
  EXPECT_EQ(RoutesText(ip), kept);
  EXPECT_EQ(FileText(dir.path + "/netd-journal"), "");
}

TEST_F(NetdServiceTest, ChangesTakenBackByTheClientLeaveNothingToUndo) {
  const auto c = service->open("uid 1000 pid 42");
  service->handle(c, R"({"op":"route.add","row":)" + kRoute + "}");
  service->handle(c, R"({"op":"dns.write","adapter":"eth0","servers":"10.8.0.1"})");
  // Deleting the route it added and writing back the empty server list it found remove the journal
  // entries instead of adding new ones.
  EXPECT_EQ(service->handle(c, R"({"op":"route.delete","row":)" + kRoute + "}"), R"({"code":0})");
  EXPECT_EQ(service->handle(c, R"({"op":"dns.write","adapter":"eth0","servers":""})"), R"({"written":true})");
  EXPECT_TRUE(journal->pending().empty());
  EXPECT_EQ(FileText(dir.path + "/netd-journal"), "");
  // close makes no delete call, because nothing is pending.
  const int deletes = ip.deleteCalls();
  service->close(c);
  EXPECT_EQ(ip.deleteCalls(), deletes);
}

TEST_F(NetdServiceTest, AHelperThatDiedHasItsJournalUndoneAtTheNextStart) {
  const std::string before = RoutesText(ip);
  const auto c = service->open("uid 1000 pid 42");
  service->handle(c, R"({"op":"route.add","row":)" + kRoute + "}");
  service->handle(c, R"({"op":"dns.write","adapter":"eth0","servers":"10.8.0.1"})");
  // Killed: no close. The next run reads the file.
  start();
  EXPECT_EQ(journal->pending().size(), 2u);
  // undoLeftovers returns how many entries it undid: the route and the DNS write.
  EXPECT_EQ(service->undoLeftovers(), 2);
  EXPECT_EQ(RoutesText(ip), before);
  EXPECT_EQ(dns.readStatic("eth0"), "");
  EXPECT_EQ(FileText(dir.path + "/netd-journal"), "");
  // New connections never share a number with what the file held.
  EXPECT_EQ(service->open("uid 1000 pid 44"), 2u);
}

TEST_F(NetdServiceTest, AChangeTheSystemRefusedIsNotJournalled) {
  const auto c = service->open("uid 1000 pid 42");
  EXPECT_EQ(service->handle(c, R"({"op":"route.add","row":)" + kRoute + "}"), R"({"code":0})");
  // Adding the same route a second time fails in the backend. Its code is returned and nothing is
  // journalled.
  EXPECT_EQ(service->handle(c, R"({"op":"route.add","row":)" + kRoute + "}"), R"({"code":5010})");
  // refuseWrites makes the sim's DNS writes fail. The message comes back as why, with written
  // false.
  dns.refuseWrites("/etc/resolv.conf: Read-only file system");
  EXPECT_EQ(service->handle(c, R"({"op":"dns.write","adapter":"eth0","servers":"10.8.0.1"})"),
            R"({"why":"/etc/resolv.conf: Read-only file system","written":false})");
  // Only the first route add is pending.
  EXPECT_EQ(journal->pending().size(), 1u);
}

TEST(NetdJournalTest, NoChangeIsMadeThatCannotBeJournalled) {
  SimIpHelper ip;
  SimIpHelper::DeclareHomeNetwork(ip);
  SimInterfaceDns dns;
  dns.declare("eth0", {"", "192.168.1.1"});
  MemoryLog log;
  // A journal path under /dev/null cannot be created, so every journal write fails.
  NetdJournal journal("/dev/null/netd-journal");
  NetdService service(ip, dns, journal, log);
  const auto c = service.open("uid 1000 pid 42");
  // The journal is written before the change. With no journal the add returns 31 and the backend
  // is never called.
  EXPECT_EQ(service.handle(c, R"({"op":"route.add","row":)" + kRoute + "}"), R"({"code":31})");
  EXPECT_EQ(service.handle(c, R"({"op":"dns.write","adapter":"eth0","servers":"10.8.0.1"})"),
            R"({"why":"the helper cannot write its journal","written":false})");
  EXPECT_EQ(ip.createCalls(), 0);
  EXPECT_EQ(dns.writeCount(), 0);
  // The log line names the client, the journal path and the system's reason.
  EXPECT_EQ(log.lines().back(),
            "client 1 (uid 1000 pid 42): writing the journal: /dev/null/netd-journal: Not a directory");
}

TEST(NetdJournalTest, ATornLastLineIsIgnored) {
  test::TempDir dir;
  NetdJournal::Entry e;
  e.id = 3;
  e.connection = 9;
  e.kind = NetdJournal::Kind::DnsWritten;
  e.adapter = "eth0";
  e.previous = "";
  e.written = "10.8.0.1";
  {
    std::ofstream out(dir.path + "/j");
    // One full entry is followed by the start of a second with no end, as a write cut off mid-line
    // would leave.
    out << NetdJournal::Serialise(e) << R"({"id":4,"connection":9,"kind":"route-added","row":{"destinat)";
  }
  NetdJournal journal(dir.path + "/j");
  // Only the complete entry is read back, equal to the one written.
  ASSERT_EQ(journal.pending().size(), 1u);
  EXPECT_EQ(journal.pending()[0], e);
  // lastConnection is taken from the entries read, here 9.
  EXPECT_EQ(journal.lastConnection(), 9u);
  // Serialise writes members in sorted name order and ends with a newline, so each entry is one
  // line.
  EXPECT_EQ(NetdJournal::Serialise(e),
            R"({"adapter":"eth0","connection":9,"id":3,"kind":"dns-written","previous":"","written":"10.8.0.1"})"
            "\n");
}

}  // namespace
}  // namespace varonel
