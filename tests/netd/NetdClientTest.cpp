#include <gtest/gtest.h>

#include "platform/netd/NetdBackends.h"
#include "platform/netd/NetdProtocol.h"
#include "tests/netcfg/TempDir.h"

namespace varonel {
namespace {

TEST(NetdClientTest, AHelperThatIsNotThereIsOneSentenceNotAFailurePerCall) {
  test::TempDir dir;
  const std::string socket = dir.path + "/netd.sock";
  MemoryLog log;
  std::string problem;
  auto b = MakeNetdIpHelperBackends(socket, problem, log);
  const std::string sentence = "the network helper dravik-netd is not running (" + socket +
                               ": No such file or directory): start it with systemctl start dravik-netd.socket";
  EXPECT_EQ(problem, sentence);
  std::vector<ForwardRow> rows;
  EXPECT_EQ(b.ip->getForwardTable(rows), IpHelperError::kGenFailure);
  EXPECT_EQ(b.ip->createForwardEntry(ForwardRow{}), IpHelperError::kGenFailure);
  EXPECT_FALSE(b.dns->writeStatic("eth0", "10.8.0.1"));
  EXPECT_EQ(b.dns->lastError(), sentence);
  EXPECT_EQ(b.dns->readStatic("eth0"), std::nullopt);
  EXPECT_EQ(log.lines(), std::vector<std::string>{sentence});
}

struct Choice {
  const char* named;
  bool sim, root, exists;
  const char* socket;
};

TEST(NetdClientTest, TheHelperIsUsedWhenNamedOrWhenNotRootAndItsSocketIsThere) {
  const Choice cases[] = {
      {"/tmp/x.sock", false, true, false, "/tmp/x.sock"},
      {"", false, false, true, "/run/dravik/netd.sock"},
      {"", false, false, false, ""},
      {"", false, true, true, ""},
      {"", true, false, true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseNetdSocket(c.named, c.sim, c.root, c.exists), c.socket)
        << c.named << " sim " << c.sim << " root " << c.root << " exists " << c.exists;
  }
}

TEST(NetdClientTest, RowsCrossTheSocketUnchanged) {
  ForwardRow r;
  r.destination = *ParseIpv4("10.1.0.0");
  r.mask = *ParseIpv4("255.255.0.0");
  r.nextHop = *ParseIpv4("10.8.0.1");
  r.ifIndex = 7;
  r.metric1 = 25;
  r.metric2 = 0xFFFFFFFFu;
  ForwardRow back;
  std::string why;
  ASSERT_TRUE(netd::ReadRow(netd::RowJson(r), back, why)) << why;
  EXPECT_EQ(back, r);
  AdapterInfo a{"veth0", "veth", 3, "aa:bb:cc:dd:ee:ff", "192.168.77.10", "255.255.255.0", "192.168.77.1", true};
  AdapterInfo aBack;
  ASSERT_TRUE(netd::ReadAdapter(netd::AdapterJson(a), aBack, why)) << why;
  EXPECT_EQ(aBack, a);
}

}  // namespace
}  // namespace varonel
