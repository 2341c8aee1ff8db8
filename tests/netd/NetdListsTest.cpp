// Lists of routes through the helper: routes.add and routes.delete, their journal lines, their undoing, and the
// client that sends its rows as lists.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "netd/NetdService.h"
#include "platform/netd/NetdBackends.h"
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

// The sim tables, the reads of the forward table counted.
class CountingIpHelper : public SimIpHelper {
 public:
  std::uint32_t getForwardTable(std::vector<ForwardRow>& out) override {
    ++tableReads;
    return SimIpHelper::getForwardTable(out);
  }
  int tableReads = 0;
};

// 10.x.y.0/24 via the home gateway on eth0, the n-th of a long list.
ForwardRow Net(int n) {
  ForwardRow r;
  r.destination = *ParseIpv4("10." + std::to_string(n / 256) + "." + std::to_string(n % 256) + ".0");
  r.mask = PrefixMask(24);
  r.nextHop = *ParseIpv4("192.168.1.1");
  r.ifIndex = 2;
  return r;
}

// A request with the rows as lists.
std::string ListRequest(const char* op, int first, int count) {
  std::string text = std::string(R"({"op":")") + op + R"(","rows":[)";
  for (int i = first; i < first + count; ++i) {
    if (i > first) text += ',';
    netd::AppendCompactRow(text, Net(i));
  }
  return text + "]}";
}

// The reply to a list of n rows that were all made.
std::string AllMade(int n) {
  std::string text = R"({"codes":[)";
  for (int i = 0; i < n; ++i)
    text += i ? ",0" : "0";
  return text + "]}";
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct NetdListsTest : test::NetdServiceFixture<CountingIpHelper> {
  std::string journalText() const { return FileText(dir.path + "/netd-journal"); }
};

TEST_F(NetdListsTest, AListIsJournalledInOneLineAndAnsweredRowByRow) {
  const std::string before = RoutesText(ip);
  const auto c = service->open("uid 1000 pid 42");
  // A row as a list, a row object, an interface the computer does not have, and a route made a moment before.
  EXPECT_EQ(service->handle(c, R"({"op":"routes.add","rows":[["10.1.0.0","255.255.0.0","192.168.1.1",2],)"
                               R"({"destination":"10.2.0.0","mask":"255.255.0.0","nextHop":"192.168.1.1","ifIndex":2,)"
                               R"("type":3},["10.3.0.0","255.255.0.0","192.168.1.1",9],)"
                               R"(["10.1.0.0","255.255.0.0","192.168.1.1",2]]})"),
            R"({"codes":[0,0,1168,5010]})");
  EXPECT_EQ(RoutesText(ip),
            "0.0.0.0/0 via 192.168.1.1 interface 2\n10.1.0.0/16 via 192.168.1.1 interface 2\n"
            "10.2.0.0/16 via 192.168.1.1 interface 2\n192.168.1.0/24 via 192.168.1.10 interface 2\n");
  // One line for the list before it was made, one for the two rows the system refused.
  EXPECT_EQ(journalText(),
            R"({"connection":1,"first":1,"kind":"route-added","rows":[["10.1.0.0","255.255.0.0","192.168.1.1",2],)"
            R"(["10.2.0.0","255.255.0.0","192.168.1.1",2,3],["10.3.0.0","255.255.0.0","192.168.1.1",9],)"
            R"(["10.1.0.0","255.255.0.0","192.168.1.1",2]]})"
            "\n"
            R"({"struck":[[3,4]]})"
            "\n");
  EXPECT_EQ(journal->pending(c).size(), 2u);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "client 1 (uid 1000 pid 42): connected",
                             "client 1 (uid 1000 pid 42): adding route 10.3.0.0/16 via 192.168.1.1 interface 9: "
                             "not found (1168)",
                             "client 1 (uid 1000 pid 42): adding route 10.1.0.0/16 via 192.168.1.1 interface 2: "
                             "the route exists already (5010)",
                             "client 1 (uid 1000 pid 42): adding 4 routes: 2 made, 2 failed",
                         }));

  // Taking them back strikes what they took back; a route that is not there is refused and leaves nothing.
  EXPECT_EQ(service->handle(
                c, R"({"op":"routes.delete","rows":[["10.1.0.0","255.255.0.0","192.168.1.1",2],)"
                   R"(["10.2.0.0","255.255.0.0","192.168.1.1",2,3],["10.9.0.0","255.255.0.0","192.168.1.1",2]]})"),
            R"({"codes":[0,0,1168]})");
  EXPECT_EQ(RoutesText(ip), before);
  EXPECT_TRUE(journal->pending().empty());
  EXPECT_EQ(journalText(), "");
  EXPECT_EQ(log.lines().back(), "client 1 (uid 1000 pid 42): deleting 3 routes: 2 made, 1 failed");
  EXPECT_EQ(service->handle(c, R"({"op":"routes.delete","rows":[]})"), R"({"codes":[]})");
}

struct BadList {
  std::string line;
  const char* reply;
};

TEST_F(NetdListsTest, OneRowTheHelperDoesNotTakeRefusesTheWholeList) {
  const std::string before = RoutesText(ip);
  const std::string good = R"(["10.1.0.0","255.255.0.0","192.168.1.1",2],)";
  const BadList cases[] = {
      {R"({"op":"routes.add","rows":[)" + good + R"(["10.2.0.0","255.0.255.0","192.168.1.1"]]})",
       R"({"error":"routes.add: row 2 of 2: mask \"255.0.255.0\" is not a contiguous mask"})"},
      {R"({"op":"routes.add","rows":[)" + good + R"(["10.2.0.0","255.255.0.0","192.168.1.1",2,2]]})",
       R"x({"error":"routes.add: row 2 of 2: type 2 is neither 3 (direct) nor 4 (indirect)"})x"},
      {R"({"op":"routes.add","rows":[)" + good + R"(["10.2.0.1","255.255.0.0","192.168.1.1"]]})",
       R"({"error":"routes.add: row 2 of 2: destination 10.2.0.1 has bits outside its mask 255.255.0.0"})"},
      {R"({"op":"routes.add","rows":[)" + good + R"(["10.2.0.0","255.255.0.0",17]]})",
       R"({"error":"routes.add: row 2 of 2: \"nextHop\" is not a dotted IPv4 address"})"},
      {R"({"op":"routes.add","rows":[)" + good + R"(["10.2.0.0","255.255.0.0","192.168.1.1",-1]]})",
       R"({"error":"routes.add: row 2 of 2: \"ifIndex\" is not a whole number from 0 to 4294967295"})"},
      {R"({"op":"routes.add","rows":[)" + good + R"(["10.2.0.0","255.255.0.0","192.168.1.1",4294967296]]})",
       R"({"error":"routes.add: row 2 of 2: \"ifIndex\" is not a whole number from 0 to 4294967295"})"},
      {R"({"op":"routes.add","rows":[)" + good + R"(["10.2.0.0","255.255.0.0"]]})",
       R"({"error":"routes.add: row 2 of 2: a list of 2 members, not 3 to 14"})"},
      {R"({"op":"routes.add","rows":[["10.2.0.0"],["10.1.0.0","255.255.0.0","192.168.1.1",2]]})",
       R"({"error":"routes.add: row 1 of 2: a list of 1 member, not 3 to 14"})"},
      {R"({"op":"routes.add","rows":[)" + good +
           R"(["10.2.0.0","255.255.0.0","192.168.1.1",1,2,3,4,5,6,7,8,9,10,11,12]]})",
       R"({"error":"routes.add: row 2 of 2: a list of 15 members, not 3 to 14"})"},
      {R"({"op":"routes.add","rows":[)" + good +
           R"({"destination":"10.2.0.0","mask":"255.255.0.0","nextHop":"192.168.1.1","dev":"eth0"}]})",
       R"({"error":"routes.add: row 2 of 2: unexpected member \"dev\""})"},
      {R"({"op":"routes.delete","rows":[)" + good + R"("10.2.0.0/16"]})",
       R"({"error":"routes.delete: row 2 of 2: not an object"})"},
      {R"({"op":"routes.delete","rows":{"destination":"10.2.0.0"}})",
       R"({"error":"routes.delete: \"rows\" is not a list of rows"})"},
      {R"({"op":"routes.delete"})", R"({"error":"routes.delete: member \"rows\" missing"})"},
      {R"({"op":"routes.delete","rows":[],"row":{}})", R"({"error":"routes.delete: unexpected member \"row\""})"},
      {R"({"op":"routes","form":"objects"})", R"({"error":"routes: \"form\" is not \"lists\""})"},
      {R"({"op":"routes","form":"lists","all":true})", R"({"error":"routes: unexpected member \"all\""})"},
  };
  const auto c = service->open("uid 1000 pid 42");
  for (const auto& bad : cases)
    EXPECT_EQ(service->handle(c, bad.line), bad.reply) << bad.line;
  EXPECT_EQ(RoutesText(ip), before);
  EXPECT_EQ(ip.createCalls(), 0);
  EXPECT_EQ(ip.deleteCalls(), 0);
  EXPECT_EQ(journalText(), "");
}

TEST_F(NetdListsTest, TheForwardTableComesAsListsWhenAsked) {
  const auto c = service->open("uid 1000 pid 42");
  EXPECT_EQ(service->handle(c, R"({"op":"routes","form":"lists"})"),
            R"({"code":0,"rows":[["0.0.0.0","0.0.0.0","192.168.1.1",2,4,3,100],)"
            R"(["192.168.1.0","255.255.255.0","192.168.1.10",2,3,2,100]]})");
  ip.failAll(IpHelperError::kGenFailure);
  EXPECT_EQ(service->handle(c, R"({"op":"routes","form":"lists"})"), R"({"code":31,"rows":[]})");
}

TEST_F(NetdListsTest, AListLongerThanTheLimitIsRefusedUnread) {
  int rows = 0;
  std::string big;
  while (big.size() <= netd::kMaxRequestBytes)
    big = ListRequest("routes.add", 0, rows += 1000);
  netd::LineBuffer lines(netd::kMaxRequestBytes);
  big += "\n" + ListRequest("routes.add", 0, 2) + "\n";
  std::vector<std::string> replies;
  const auto c = service->open("uid 1000 pid 42");
  for (std::size_t i = 0; i < big.size(); i += 65536) {
    lines.feed(big.data() + i, std::min<std::size_t>(65536, big.size() - i));
    std::string line;
    for (auto n = lines.next(line); n != netd::LineBuffer::Next::None; n = lines.next(line))
      replies.push_back(n == netd::LineBuffer::Next::Line ? service->handle(c, line) : service->oversized(c));
  }
  EXPECT_EQ(replies,
            (std::vector<std::string>{R"({"error":"request longer than 262144 bytes"})", R"({"codes":[0,0]})"}));
  EXPECT_EQ(ip.createCalls(), 2);
}

TEST_F(NetdListsTest, AConnectionThatGoesHasItsListsUndoneWithOneReadOfTheTable) {
  const std::string before = RoutesText(ip);
  const auto c = service->open("uid 1000 pid 42");
  EXPECT_EQ(service->handle(c, ListRequest("routes.add", 0, 500)), AllMade(500));
  EXPECT_EQ(service->handle(c, R"({"op":"routes.delete","rows":[["0.0.0.0","0.0.0.0","192.168.1.1",2,4,3,100]]})"),
            R"({"codes":[0]})");
  EXPECT_EQ(service->handle(c, R"({"op":"dns.write","adapter":"eth0","servers":"10.8.0.1"})"), R"({"written":true})");
  EXPECT_EQ(journal->pending(c).size(), 502u);
  ip.tableReads = 0;
  service->close(c);
  EXPECT_EQ(RoutesText(ip), before);
  EXPECT_EQ(dns.readStatic("eth0"), "");
  EXPECT_EQ(ip.tableReads, 1);
  EXPECT_EQ(journalText(), "");
  const auto lines = log.lines();
  EXPECT_TRUE(Contains(lines, "client 1 (uid 1000 pid 42): gone without releasing 502 change(s); undoing them"));
  EXPECT_TRUE(Contains(lines, "undone: 500 routes deleted, 1 route restored"));
}

TEST_F(NetdListsTest, AHelperThatDiedHasItsListsUndoneAtTheNextStart) {
  const std::string before = RoutesText(ip);
  const auto c = service->open("uid 1000 pid 42");
  EXPECT_EQ(service->handle(c, ListRequest("routes.add", 0, 300)), AllMade(300));
  // Some taken back: their strike is one line of ranges.
  EXPECT_EQ(service->handle(c, ListRequest("routes.delete", 100, 50)), AllMade(50));
  EXPECT_NE(journalText().find("\n{\"struck\":[[101,150]]}\n"), std::string::npos);
  // Killed: no close. The next run reads the file.
  start();
  EXPECT_EQ(journal->pending().size(), 250u);
  ip.tableReads = 0;
  EXPECT_EQ(service->undoLeftovers(), 250);
  EXPECT_EQ(ip.tableReads, 1);
  EXPECT_EQ(RoutesText(ip), before);
  EXPECT_EQ(journalText(), "");
  EXPECT_EQ(service->open("uid 1000 pid 44"), 2u);
}

// What the helper wrote before lists, one change a line, is still undone.
TEST_F(NetdListsTest, AJournalOfSingleChangesLeftByAnEarlierVersionIsUndone) {
  const std::string row1 =
      R"({"age":0,"destination":"10.1.0.0","ifIndex":2,"mask":"255.255.0.0","metric1":0,"metric2":4294967295,)"
      R"("metric3":4294967295,"metric4":4294967295,"metric5":4294967295,"nextHop":"192.168.1.1","nextHopAs":0,)"
      R"("policy":0,"protocol":3,"type":4})";
  const std::string row2 =
      R"({"age":0,"destination":"10.2.0.0","ifIndex":2,"mask":"255.255.0.0","metric1":0,"metric2":4294967295,)"
      R"("metric3":4294967295,"metric4":4294967295,"metric5":4294967295,"nextHop":"192.168.1.1","nextHopAs":0,)"
      R"("policy":0,"protocol":3,"type":4})";
  const std::string defaultRoute =
      R"({"age":0,"destination":"0.0.0.0","ifIndex":2,"mask":"0.0.0.0","metric1":100,"metric2":4294967295,)"
      R"("metric3":4294967295,"metric4":4294967295,"metric5":4294967295,"nextHop":"192.168.1.1","nextHopAs":0,)"
      R"("policy":0,"protocol":3,"type":4})";
  {
    std::ofstream out(dir.path + "/netd-journal");
    out << R"({"connection":4,"id":1,"kind":"route-added","row":)" << row1 << "}\n"
        << R"({"connection":4,"id":2,"kind":"route-removed","row":)" << defaultRoute << "}\n"
        << R"({"connection":5,"id":3,"kind":"route-added","row":)" << row2 << "}\n"
        << R"({"struck":3})"
        << "\n";
  }
  ip.addRoute(Net(0));
  std::vector<ForwardRow> rows;
  ip.getForwardTable(rows);
  ASSERT_EQ(rows[0].destination, 0u);
  ip.deleteForwardEntry(rows[0]);  // the default route
  ForwardRow r1 = Net(0);
  r1.destination = *ParseIpv4("10.1.0.0");
  r1.mask = PrefixMask(16);
  ip.addRoute(r1);
  ForwardRow r2 = r1;
  r2.destination = *ParseIpv4("10.2.0.0");
  ip.addRoute(r2);
  start();
  EXPECT_EQ(journal->pending().size(), 2u);
  EXPECT_EQ(journal->lastConnection(), 5u);
  EXPECT_EQ(service->undoLeftovers(), 2);
  // 10.2.0.0/16 was handed back as kept; the test's own 10.0.0.0/24 was never the helper's.
  EXPECT_EQ(RoutesText(ip),
            "0.0.0.0/0 via 192.168.1.1 interface 2\n10.0.0.0/24 via 192.168.1.1 interface 2\n"
            "10.2.0.0/16 via 192.168.1.1 interface 2\n192.168.1.0/24 via 192.168.1.10 interface 2\n");
  EXPECT_EQ(journalText(), "");
}

TEST(NetdListsJournalTest, NoRouteOfAListIsMadeWhenTheListCannotBeJournalled) {
  SimIpHelper ip;
  SimIpHelper::DeclareHomeNetwork(ip);
  SimInterfaceDns dns;
  MemoryLog log;
  NetdJournal journal("/dev/null/netd-journal");
  NetdService service(ip, dns, journal, log);
  const auto c = service.open("uid 1000 pid 42");
  EXPECT_EQ(service.handle(c, ListRequest("routes.add", 0, 2)), R"({"codes":[31,31]})");
  EXPECT_EQ(ip.createCalls(), 0);
  EXPECT_EQ(log.lines().back(),
            "client 1 (uid 1000 pid 42): writing the journal: /dev/null/netd-journal: Not a directory");
}

TEST(NetdListsProtocolTest, ARowAsAListLeavesOutTheDefaultsAtItsEnd) {
  ForwardRow r = Net(1);
  EXPECT_EQ(netd::CompactRowJson(r).dump(), R"(["10.0.1.0","255.255.255.0","192.168.1.1",2])");
  r.type = RouteType::kDirect;
  r.metric1 = 25;
  EXPECT_EQ(netd::CompactRowJson(r).dump(), R"(["10.0.1.0","255.255.255.0","192.168.1.1",2,3,3,25])");
  r.metric5 = 7;
  r.age = 9;
  EXPECT_EQ(netd::CompactRowJson(r).dump(),
            R"(["10.0.1.0","255.255.255.0","192.168.1.1",2,3,3,25,0,9,0,4294967295,4294967295,4294967295,7])");
  ForwardRow zero{};
  zero.metric2 = zero.metric3 = zero.metric4 = zero.metric5 = 0;
  for (const ForwardRow& row : {Net(1), r, zero}) {
    std::string text;
    netd::AppendCompactRow(text, row);
    EXPECT_EQ(text, netd::CompactRowJson(row).dump());
    ForwardRow back;
    std::string why;
    ASSERT_TRUE(netd::ReadListedRow(netd::CompactRowJson(row), back, why)) << why;
    EXPECT_EQ(back, row);
  }
}

TEST(NetdListsClientTest, AHelperThatIsNotThereFailsEveryRowOfAListWithOneSentence) {
  test::TempDir dir;
  MemoryLog log;
  std::string problem;
  auto b = MakeNetdIpHelperBackends(dir.path + "/netd.sock", problem, log);
  EXPECT_EQ(b.ip->createForwardEntries({Net(1), Net(2)}),
            (std::vector<std::uint32_t>{IpHelperError::kGenFailure, IpHelperError::kGenFailure}));
  EXPECT_EQ(b.ip->deleteForwardEntries({Net(1)}), std::vector<std::uint32_t>{IpHelperError::kGenFailure});
  EXPECT_EQ(log.lines(), std::vector<std::string>{problem});
}

struct Scanned {
  const char* text;
  bool scanned;  // read without a JSON document; otherwise left to the JSON reader
};

TEST(NetdListsProtocolTest, TheListsTheClientWritesAreReadAsTheJsonReaderReadsThem) {
  const Scanned cases[] = {
      {R"([])", true},
      {R"([["10.1.0.0","255.255.0.0","192.168.1.1"]])", true},
      {R"([["10.1.0.0","255.255.0.0","192.168.1.1",2,3,3,0,0,4294967295,0,1,2,3,4],["0.0.0.0","0.0.0.0","1.2.3.4",7]])",
       true},
      {R"([ ["10.1.0.0","255.255.0.0","192.168.1.1"]])", false},
      {R"([["10.1.0.0","255.255.0.0","192.168.1.\u0031"]])", false},
      {R"([["10.1.0.0","255.255.0.0","192.168.1.1",02]])", false},
      {R"([["10.1.0.0","255.255.0.0","192.168.1.1",-0]])", false},
      {R"([["10.1.0.0","255.255.0.0","192.168.1.1",1.0]])", false},
      {R"([["10.1.0.0","255.255.0.0","192.168.1.1",1e3]])", false},
      {R"([["10.1.0.0","255.255.0.0","192.168.1.1",4294967296]])", false},
      {R"([["10.1.0.0","255.255.0.0","192.168.1.1",12345678901]])", false},
      {R"([["10.1.0.0","255.255.0.0","192.168.1.1",1,2,3,4,5,6,7,8,9,10,11,12]])", false},
      {R"([["10.1.0.0","255.255.0.0"]])", false},
      {R"([["10.1.0.0","255.0.255.0","192.168.1.1"]])", false},
      {R"([["10.1.0.1","255.255.0.0","192.168.1.1"]])", false},
      {R"([["10.1.0.0","255.255.0.0","192.168.1.1"],])", false},
      {R"([["10.1.0.0","255.255.0.0","192.168.1.01"]])", true},
      {R"([{"destination":"10.1.0.0","mask":"255.255.0.0","nextHop":"192.168.1.1"}])", false},
      {R"([["10.1.0.0","255.255.0.0","192.168.1.1"])", false},
  };
  for (const auto& c : cases) {
    std::vector<ForwardRow> scanned;
    std::size_t pos = 0;
    const std::string text = c.text;
    EXPECT_EQ(netd::ScanListedRows(text, pos, scanned), c.scanned) << text;
    if (!c.scanned) continue;
    EXPECT_EQ(pos, text.size());
    // The JSON reader gives the same rows.
    const auto j = nlohmann::json::parse(text);
    ASSERT_EQ(scanned.size(), j.size()) << text;
    for (std::size_t i = 0; i < j.size(); ++i) {
      ForwardRow r;
      std::string why;
      ASSERT_TRUE(netd::ReadListedRow(j[i], r, why)) << why;
      EXPECT_EQ(scanned[i], r) << text;
    }
  }
}

// The helper's service behind a socket of the test's own, one client at a time: the lines it was sent.
struct ServedHelper {
  explicit ServedHelper(NetdService& service, const std::string& path) : path(path) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0;
    thread = std::thread([this, &service] {
      const int client = ::accept(fd, nullptr, nullptr);
      if (client < 0) return;
      const auto c = service.open("uid 1000 pid 42");
      auto send = [&](const std::string& text) { return ::send(client, text.data(), text.size(), MSG_NOSIGNAL) > 0; };
      send(service.greeting() + "\n");
      netd::LineBuffer buffer(netd::kMaxRequestBytes);
      std::vector<char> chunk(65536);
      ssize_t n = 0;
      while ((n = ::recv(client, chunk.data(), chunk.size(), 0)) > 0) {
        buffer.feed(chunk.data(), static_cast<std::size_t>(n));
        std::string line;
        for (auto next = buffer.next(line); next != netd::LineBuffer::Next::None; next = buffer.next(line)) {
          lineSizes.push_back(next == netd::LineBuffer::Next::Line ? line.size() : 0);
          send((next == netd::LineBuffer::Next::Line ? service.handle(c, line) : service.oversized(c)) + "\n");
        }
      }
      service.close(c);
      ::close(client);
    });
  }
  ~ServedHelper() {
    if (thread.joinable()) thread.join();
    ::close(fd);
  }
  std::string path;
  int fd = -1;
  bool ok = false;
  std::thread thread;
  std::vector<std::size_t> lineSizes;  // 0 for a line refused as too long
};

// A helper from before lists: it knows neither the table as lists nor routes.add and routes.delete.
TEST(NetdListsClientTest, AHelperFromBeforeListsIsAskedTheWayItUnderstands) {
  test::TempDir dir;
  const std::string path = dir.path + "/netd.sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  std::vector<std::string> asked;
  std::thread helper([&] {
    const int client = ::accept(fd, nullptr, nullptr);
    auto send = [&](const std::string& text) { ::send(client, text.data(), text.size(), MSG_NOSIGNAL); };
    send(R"({"code":0,"dns":"sim"})"
         "\n");
    netd::LineBuffer lines(8192);
    char chunk[4096];
    ssize_t n = 0;
    while ((n = ::recv(client, chunk, sizeof chunk, 0)) > 0) {
      lines.feed(chunk, static_cast<std::size_t>(n));
      std::string line;
      for (auto next = lines.next(line); next != netd::LineBuffer::Next::None; next = lines.next(line)) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        const std::string op = next == netd::LineBuffer::Next::Line ? j.value("op", "") : "too long";
        asked.push_back(op + (j.contains("form") ? " form" : ""));
        if (op == "routes" && !j.contains("form")) {
          send(nlohmann::json{{"code", 0}, {"rows", {netd::RowJson(Net(7))}}}.dump() + "\n");
        } else if (op == "route.add") {
          send(R"({"code":0})"
               "\n");
        } else {
          send(R"({"error":"unknown request"})"
               "\n");
        }
      }
    }
    ::close(client);
  });
  {
    NetdIpHelper client(std::make_shared<NetdConnection>(path));
    std::vector<ForwardRow> table;
    EXPECT_EQ(client.getForwardTable(table), 0u);
    EXPECT_EQ(table, std::vector<ForwardRow>{Net(7)});
    EXPECT_EQ(client.getForwardTable(table), 0u);
    EXPECT_EQ(client.createForwardEntries({Net(1), Net(2)}), (std::vector<std::uint32_t>{0, 0}));
  }
  helper.join();
  ::close(fd);
  EXPECT_EQ(asked, (std::vector<std::string>{"routes form", "routes", "routes", "routes.add", "route.add", "route.add",
                                             "release"}));
}

TEST_F(NetdListsTest, TheClientSendsItsRowsInListsThatFitTheLimit) {
  const std::string before = RoutesText(ip);
  std::vector<ForwardRow> rows;
  for (int i = 0; i < 3000; ++i) {
    ForwardRow r = Net(i);
    r.metric1 = 4000000000u - static_cast<std::uint32_t>(i);  // long rows: more than one list
    r.metric5 = 4000000000u;
    rows.push_back(r);
  }
  std::vector<std::size_t> sizes;
  {
    ServedHelper helper(*service, dir.path + "/netd.sock");
    ASSERT_TRUE(helper.ok);
    {
      NetdIpHelper client(std::make_shared<NetdConnection>(helper.path, log));
      EXPECT_EQ(client.createForwardEntries(rows), std::vector<std::uint32_t>(3000, 0));
      std::vector<ForwardRow> table;
      EXPECT_EQ(client.getForwardTable(table), 0u);
      EXPECT_EQ(table.size(), 3002u);
      EXPECT_EQ(table[1], rows[0]);
      // A list with a row the helper does not take goes again row by row: each has the code it has alone.
      ForwardRow bad = Net(5000);
      bad.type = 2;
      EXPECT_EQ(client.createForwardEntries({Net(4000), bad, Net(4001)}),
                (std::vector<std::uint32_t>{0, IpHelperError::kInvalidParameter, 0}));
      rows.push_back(Net(4000));
      rows.push_back(Net(4001));
      rows.push_back(Net(4002));
      std::vector<std::uint32_t> codes(3002, 0);
      codes.push_back(IpHelperError::kNotFound);
      EXPECT_EQ(client.deleteForwardEntries(rows), codes);
      EXPECT_EQ(client.deleteForwardEntries({}), std::vector<std::uint32_t>());
    }
    sizes = helper.lineSizes;
  }
  EXPECT_EQ(RoutesText(ip), before);
  EXPECT_EQ(journalText(), "");
  // add, add, routes, the refused list, its three rows, delete, delete, release
  ASSERT_EQ(sizes.size(), 10u);
  for (std::size_t s : sizes) {
    EXPECT_GT(s, 0u);
    EXPECT_LE(s, netd::kMaxRequestBytes);
  }
  EXPECT_GT(sizes[0], netd::kMaxRequestBytes * 3 / 4);
}

}  // namespace
}  // namespace varonel
