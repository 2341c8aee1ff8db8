#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/ResolvConfDns.h"
#include "platform/linux/ResolvedDns.h"
#include "tests/netcfg/TempDir.h"

namespace varonel {
namespace {

constexpr const char* kOriginal = "# from the network\nsearch lan\nnameserver 192.168.77.1\noptions edns0\n";

struct ResolvConfDnsTest : ::testing::Test {
  test::TempDir dir;
  std::string path = dir.path + "/resolv.conf";
  std::string backup = dir.path + "/state/resolv.conf.orig";
  ResolvConfDns dns{path, backup};

  std::string read(const std::string& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(ResolvConfDnsTest, WritingKeepsTheOriginalAndClearingPutsItBack) {
  std::ofstream(path) << kOriginal;
  EXPECT_EQ(dns.readStatic("eth0"), "");
  EXPECT_EQ(dns.readDhcp("eth0"), "192.168.77.1");
  ASSERT_TRUE(dns.writeStatic("eth0", "8.8.8.8,8.8.4.4"));
  EXPECT_EQ(read(path), std::string(ResolvConfDns::kMarker) + "\n# The original is kept in " + backup +
                            " and is put back later.\nnameserver 8.8.8.8\nnameserver 8.8.4.4\nsearch lan\noptions "
                            "edns0\n");
  EXPECT_EQ(read(backup), kOriginal);
  EXPECT_EQ(dns.readStatic("ppp0"), "8.8.8.8,8.8.4.4");
  EXPECT_EQ(dns.readDhcp("eth0"), "192.168.77.1");
  // A second write (the tunnel's) keeps the first original.
  ASSERT_TRUE(dns.writeStatic("ppp0", "1.1.1.1"));
  EXPECT_EQ(read(backup), kOriginal);
  ASSERT_TRUE(dns.writeStatic("eth0", ""));
  EXPECT_EQ(read(path), kOriginal);
  EXPECT_FALSE(std::filesystem::exists(backup));
  EXPECT_TRUE(dns.writeStatic("eth0", ""));  // nothing of ours in place: nothing happens
  EXPECT_EQ(read(path), kOriginal);
}

TEST_F(ResolvConfDnsTest, AFileSomebodyElseWroteMeanwhileIsLeftAlone) {
  std::ofstream(path) << kOriginal;
  ASSERT_TRUE(dns.writeStatic("eth0", "8.8.8.8"));
  std::ofstream(path) << "nameserver 10.0.0.53\n";
  EXPECT_EQ(dns.readStatic("eth0"), "");
  EXPECT_EQ(dns.readDhcp("eth0"), "10.0.0.53");
  ASSERT_TRUE(dns.writeStatic("eth0", ""));
  EXPECT_EQ(read(path), "nameserver 10.0.0.53\n");
}

TEST_F(ResolvConfDnsTest, ALinkedResolvConfIsLinkedAgainAfterwards) {
  const std::string target = dir.path + "/stub-resolv.conf";
  std::ofstream(target) << "nameserver 127.0.0.53\n";
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  ASSERT_TRUE(dns.writeStatic("eth0", "8.8.8.8"));
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(dns.readDhcp("eth0"), "127.0.0.53");
  ASSERT_TRUE(dns.writeStatic("eth0", ""));
  ASSERT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(std::filesystem::read_symlink(path), target);
  EXPECT_EQ(read(target), "nameserver 127.0.0.53\n");
}

}  // namespace
}  // namespace varonel

namespace varonel {
namespace {

TEST(ResolvedDns, ReadsTheServersOfALinkAnswer) {
  EXPECT_EQ(ResolvedDns::ParseLinkServers("Link 2 (eth0): 192.168.1.1 8.8.8.8\n"), "192.168.1.1,8.8.8.8");
  EXPECT_EQ(ResolvedDns::ParseLinkServers("Link 3 (wlan0):\n"), "");
  EXPECT_EQ(ResolvedDns::ParseLinkServers(""), "");
}

}  // namespace
}  // namespace varonel
