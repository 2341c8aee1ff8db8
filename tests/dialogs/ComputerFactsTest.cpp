#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/LinuxSystemInfo.h"
#include "tests/support/TestNamespace.h"

namespace varonel {
namespace {

constexpr const char* kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(ComputerFacts, NetbiosNameIsTheFirstLabelInUpperCaseCutAt15) {
  const std::pair<std::string, std::string> cases[] = {
      {"devbox", "DEVBOX"},
      {"build-01.example.org", "BUILD-01"},
      {"averyveryverylonghostname", "AVERYVERYVERYLO"},
      {"", ""},
  };
  for (const auto& [host, name] : cases)
    EXPECT_EQ(NetbiosName(host), name) << host;
}

TEST(ComputerFacts, DefaultRouteInterfaceFromTheKernelsTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
       "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
       "eth0"},
      // the lowest metric wins; a route that is not up does not count; a host route is no default route
      {"wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
       "eth1\t00000000\t0102A8C0\t0002\t0\t0\t10\t00000000\t0\t0\t0\n"
       "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
       "tun0\t00000000\t00000000\t0001\t0\t0\t0\tFFFFFFFF\t0\t0\t0\n",
       "eth0"},
      // a point-to-point default route has no gateway
      {"ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", "ppp0"},
      {"eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", ""},
      {"garbage\n", ""},
  };
  for (const auto& [rows, iface] : cases)
    EXPECT_EQ(LinuxSystemInfo::defaultRouteInterface(kRouteHeader + rows), iface) << rows;
}

TEST(ComputerFacts, HardwareAddressText) {
  const std::pair<std::string, std::string> cases[] = {
      {"00:1a:2b:3c:4d:5e\n", "00-1A-2B-3C-4D-5E"},
      {"02:00:5E:10:20:30", "02-00-5E-10-20-30"},
      {"00:00:00:00:00:00\n", ""},  // the loopback's
      {"\n", ""},                   // a tunnel has none
      {"00:1a:2b:3c:4d\n", ""},
      {"00:1a:2b:3c:4d:5e:6f:70\n", ""},
      {"00-1a-2b-3c-4d-5e\n", ""},
      {"00:1a:2b:3c:4d:5g\n", ""},
  };
  for (const auto& [text, mac] : cases)
    EXPECT_EQ(LinuxSystemInfo::macFromAddressFile(text), mac) << text;
}

TEST(ComputerFacts, DefaultRouteMacFromTheFiles) {
  const std::string dir = ::testing::TempDir() + "facts-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir + "/net/eth0");
  std::ofstream(dir + "/route") << kRouteHeader << "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
  std::ofstream(dir + "/net/eth0/address") << "52:54:00:ab:cd:ef\n";
  EXPECT_EQ(LinuxSystemInfo("/nonexistent", dir + "/route", dir + "/net").defaultRouteMac(), "52-54-00-AB-CD-EF");
  // an interface named in the table that the folder lacks, and a table that is missing
  std::ofstream(dir + "/route") << kRouteHeader << "eth9\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
  EXPECT_EQ(LinuxSystemInfo("/nonexistent", dir + "/route", dir + "/net").defaultRouteMac(), "");
  EXPECT_EQ(LinuxSystemInfo("/nonexistent", dir + "/none", dir + "/net").defaultRouteMac(), "");
  std::filesystem::remove_all(dir);
}

// The real files, inside a network namespace of the test's own with the system's view of it mounted privately.
TEST(ComputerFacts, DefaultRouteMacInANamespace) {
  if (!test::IsRoot()) GTEST_SKIP() << "needs root for a network namespace";
  test::TestNamespace ns;
  ASSERT_TRUE(ns.ok());
  ASSERT_TRUE(ns.ip("link set veth0 address 02:00:5e:10:20:30"));
  auto read = [&] {
    return ns.inside([] {
      if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare failed");
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::string("private failed");
      // sysfs shows the interfaces of the namespace it is mounted from
      if (::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) return std::string("sysfs failed");
      return "mac=" + LinuxSystemInfo().defaultRouteMac();
    });
  };
  EXPECT_EQ(read(), "mac=02-00-5E-10-20-30");
  ASSERT_TRUE(ns.ip("route del default"));
  EXPECT_EQ(read(), "mac=");
}

}  // namespace
}  // namespace varonel
