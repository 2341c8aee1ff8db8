/*
 * Tests RunNetworkCommand by running it with captured output and error streams. Sim selects the
 * simulated platform and, optionally, a state directory whose journal restore-network reads. The
 * codes seen are 0 on success, -1 for a command that is not a network command or for no command,
 * and 2 for extra arguments. The last test reads a real table inside a namespace.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/NetworkCommands.h"
#include "client/netcfg/NetworkJournal.h"
#include "tests/netcfg/TempDir.h"
#include "tests/support/TestNamespace.h"

namespace varonel {
namespace {

struct CommandRun {
  int code = 0;
  std::string out, err;
};

CommandRun Command(const FrontOptions& options, std::vector<std::string> args) {
  std::ostringstream out, err;
  CommandRun r;
  r.code = RunNetworkCommand(options, args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// With the default empty stateDir, only commands that need no journal are run.
FrontOptions Sim(const std::string& stateDir = "") {
  FrontOptions o;
  o.platform = "sim";
  o.stateDir = stateDir;
  return o;
}

TEST(NetworkCommands, ShowRoutesAndAdaptersOnTheSimPlatform) {
  const CommandRun routes = Command(Sim(), {"show-routes"});
  EXPECT_EQ(routes.code, 0);
  // The columns are fixed-width, and metric1 is 100 on the simulated table.
  EXPECT_EQ(routes.out,
            "destination     mask            next hop        interface type  proto  metric1\n"
            "0.0.0.0         0.0.0.0         192.168.1.1     2         4     3      100\n"
            "192.168.1.0     255.255.255.0   192.168.1.10    2         3     2      100\n");
  const CommandRun adapters = Command(Sim(), {"show-adapters"});
  EXPECT_EQ(adapters.out,
            "2 eth0 (Ethernet)\n"
            "  hardware address 52:54:00:12:34:56\n"
            "  address          192.168.1.10 mask 255.255.255.0\n"
            "  gateway          192.168.1.1\n"
            "  dhcp             yes\n");
}

TEST(NetworkCommands, OtherCommandsAreNotOursAndArgumentsAreRefused) {
  EXPECT_EQ(Command(Sim(), {"login"}).code, -1);
  EXPECT_EQ(Command(Sim(), {}).code, -1);
  const CommandRun extra = Command(Sim(), {"show-routes", "x"});
  EXPECT_EQ(extra.code, 2);
  EXPECT_EQ(extra.err, "dravik-cli: show-routes takes no arguments\n");
}

TEST(NetworkCommands, RestoreNetworkUndoesWhatTheJournalHolds) {
  test::TempDir dir;
  EXPECT_EQ(Command(Sim(dir.path), {"restore-network"}).out, "nothing to restore\n");
  {
    NetworkJournal journal(NetworkJournal::DefaultPath(dir.path));
    NetworkJournal::Entry e;
    e.kind = NetworkJournal::Kind::RoutesRemoved;
    ForwardRow r;
    r.destination = *ParseIpv4("10.9.0.0");
    r.mask = *ParseIpv4("255.255.0.0");
    r.nextHop = *ParseIpv4("192.168.1.1");
    r.ifIndex = 2;
    e.rows = {r};
    journal.record(e);
  }
  const CommandRun run = Command(Sim(dir.path), {"restore-network"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "restored route 10.9.0.0/16 via 192.168.1.1 interface 2\n");
  EXPECT_EQ(Command(Sim(dir.path), {"restore-network"}).out, "nothing to restore\n");
}

TEST(NetworkCommands, ShowRoutesOnLinuxInANamespace) {
  if (!test::IsRoot()) GTEST_SKIP() << "needs root to create a network namespace";
  test::TestNamespace ns;
  ASSERT_TRUE(ns.ok());
  const std::string out = ns.inside([] {
    FrontOptions o;
    // Default options read the namespace's kernel table, as the 192.168.77 rows with interface 3
    // and metric 0 show.
    const CommandRun r = Command(o, {"show-routes"});
    return std::to_string(r.code) + "\n" + r.out;
  });
  EXPECT_EQ(out,
            "0\n"
            "destination     mask            next hop        interface type  proto  metric1\n"
            "0.0.0.0         0.0.0.0         192.168.77.1    3         4     3      0\n"
            "192.168.77.0    255.255.255.0   192.168.77.10   3         3     2      0\n");
}

}  // namespace
}  // namespace varonel
