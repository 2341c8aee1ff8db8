/*
 * Tests ResolvConfDns, which sets DNS servers on Linux by rewriting resolv.conf: the first write
 * saves the original to a backup file and writes a marker, a note naming the backup, the new
 * nameserver lines and the original's other lines; writing an empty list puts the original back
 * and deletes the backup. The same cycle is run for a plain file, a symbolic link and a bind
 * mount, each in a child process or a private mount namespace. Further tests cover how DnsManager
 * reports a write the system refuses, how PickDnsBackend chooses between systemd-resolved and
 * resolv.conf, and how ResolvedDns parses one link's server answer.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/netcfg/DnsManager.h"
#include "platform/linux/LinuxInterfaceDns.h"
#include "platform/linux/ResolvConfDns.h"
#include "platform/linux/ResolvedDns.h"
#include "tests/netcfg/NetcfgTestWorld.h"
#include "tests/netcfg/TempDir.h"
#include "tests/support/TestNamespace.h"

namespace varonel {
namespace {

// A comment, a search line, one nameserver and an options line, so the tests can see which lines
// are kept and which are replaced.
constexpr const char* kOriginal = "# from the network\nsearch lan\nnameserver 192.168.77.1\noptions edns0\n";

struct ResolvConfDnsTest : ::testing::Test {
  test::TempDir dir;
  std::string path = dir.path + "/resolv.conf";
  std::string backup = dir.path + "/state/resolv.conf.orig";
  // The backup sits in a state folder that does not exist yet; the first write has to create it.
  ResolvConfDns dns{path, backup};

  std::string read(const std::string& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(ResolvConfDnsTest, WritingKeepsTheOriginalAndClearingPutsItBack) {
  std::ofstream(path) << kOriginal;
  // No marker in the file, so there are no static servers; the supplied servers are the file's
  // nameserver lines.
  EXPECT_EQ(dns.readStatic("eth0"), "");
  EXPECT_EQ(dns.readDhcp("eth0"), "192.168.77.1");
  ASSERT_TRUE(dns.writeStatic("eth0", "8.8.8.8,8.8.4.4"));
  // The new servers come one per line in list order, ahead of the original's lines, from which
  // only the nameserver line is dropped.
  EXPECT_EQ(read(path), std::string(ResolvConfDns::kMarker) + "\n# The original is kept in " + backup +
                            " and is put back later.\nnameserver 8.8.8.8\nnameserver 8.8.4.4\n# from the network\n"
                            "search lan\noptions edns0\n");
  EXPECT_EQ(read(backup), kOriginal);
  // The adapter name makes no difference: one file serves all adapters, so what eth0 wrote reads
  // back for ppp0.
  EXPECT_EQ(dns.readStatic("ppp0"), "8.8.8.8,8.8.4.4");
  // While ours are in force, the supplied servers are still the original's, not the ones in the
  // file.
  EXPECT_EQ(dns.readDhcp("eth0"), "192.168.77.1");
  // A second write (the tunnel's) keeps the first original.
  ASSERT_TRUE(dns.writeStatic("ppp0", "1.1.1.1"));
  EXPECT_EQ(read(backup), kOriginal);
  // An empty list clears: the backup's text goes back into place and the backup is deleted.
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
  // The marker is gone, so the file is no longer ours: no static servers, and the supplied ones
  // are whatever the file holds now.
  EXPECT_EQ(dns.readStatic("eth0"), "");
  EXPECT_EQ(dns.readDhcp("eth0"), "10.0.0.53");
  ASSERT_TRUE(dns.writeStatic("eth0", ""));
  // Clearing writes nothing over the other program's file.
  EXPECT_EQ(read(path), "nameserver 10.0.0.53\n");
}

TEST_F(ResolvConfDnsTest, ALinkedResolvConfIsLinkedAgainAfterwards) {
  const std::string target = dir.path + "/stub-resolv.conf";
  std::ofstream(target) << "nameserver 127.0.0.53\n";
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  ASSERT_TRUE(dns.writeStatic("eth0", "8.8.8.8"));
  // While written, the link is replaced by a plain file; the target keeps its own text.
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  // Supplied servers are read through to the link's target.
  EXPECT_EQ(dns.readDhcp("eth0"), "127.0.0.53");
  ASSERT_TRUE(dns.writeStatic("eth0", ""));
  // Clearing makes the link again, to the same target, whose text was never touched.
  ASSERT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(std::filesystem::read_symlink(path), target);
  EXPECT_EQ(read(target), "nameserver 127.0.0.53\n");
}

// The same reader as the fixture's, for the free functions below that have no fixture.
std::string ReadAll(const std::string& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The shapes /etc/resolv.conf comes in: a file of its own, a link to a file another program keeps, and a file
// mounted over it (containers, `ip netns exec`), which no rename can replace.
enum class Shape { File, Link, BindMount };

// Makes path the given shape, with source as the link's target or the mounted file. In a mount namespace of the
// caller's own for the bind mount. Empty when done, else what failed.
std::string MakeShape(Shape shape, const std::string& path, const std::string& source) {
  // The source is written in every shape; for a plain file it is only compared afterwards.
  std::ofstream(source) << kOriginal;
  switch (shape) {
    case Shape::File:
      std::ofstream(path) << kOriginal;
      return "";
    case Shape::Link:
      return ::symlink(source.c_str(), path.c_str()) == 0 ? "" : "symlink failed";
    case Shape::BindMount:
      std::ofstream(path) << "nameserver 203.0.113.99\n";  // hidden under the mount
      return ::mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 ? "" : "bind mount failed";
  }
  // Reached only if shape holds a value outside the enum.
  return "no shape";
}

// "file", "link" or "mount point", and whether the link's target or the mounted file holds the original.
std::string ShapeNow(const std::string& path, const std::string& source) {
  // The link test comes first, since a link is never reported as a mount point here.
  const std::string kind = std::filesystem::is_symlink(path) ? "link" : IsMountPoint(path) ? "mount point" : "file";
  return kind + ", source " + (ReadAll(source) == kOriginal ? "original" : "changed");
}

TEST(ResolvConfShapes, TheServersAreSwappedInEveryShapeWithTheOtherLinesKeptAndPutBackAfterwards) {
  // Each case gives the shape and whether the source changed, once while the servers are written
  // and once after clearing.
  const struct {
    const char* name;
    Shape shape;
    const char* whileWritten;
    const char* afterwards;
  } cases[] = {
      {"plain file", Shape::File, "file, source original", "file, source original"},
      {"symbolic link", Shape::Link, "file, source original", "link, source original"},
      {"bind mount", Shape::BindMount, "mount point, source changed", "mount point, source original"},
  };
  for (const auto& k : cases) {
    // Counted as a failure rather than skipped, so a run without root does not pass quietly.
    if (k.shape == Shape::BindMount && !test::IsRoot()) {
      ADD_FAILURE() << "not run: a bind mount needs root";
      continue;
    }
    const auto body = [&] {
      test::TempDir dir;
      const std::string path = dir.path + "/resolv.conf", source = dir.path + "/source.conf";
      const std::string backup = dir.path + "/state/resolv.conf.orig";
      // On a setup failure the body returns the error text, which then shows in the failed
      // comparison.
      if (const auto error = MakeShape(k.shape, path, source); !error.empty()) return error;
      ResolvConfDns dns(path, backup);
      // writeStatic returns a bool, which to_string prints as "1" for success.
      std::string text = "write " + std::to_string(dns.writeStatic("eth0", "8.8.8.8,8.8.4.4")) + "\n";
      std::string written = ReadAll(path);
      // The backup path changes with each temporary folder, so it is replaced by BACKUP to keep
      // the expected text fixed.
      written.replace(written.find(backup), backup.size(), "BACKUP");
      text += written;
      // Both reads return an optional; "?" would mark a read that failed.
      text += "static " + dns.readStatic("eth0").value_or("?") + ", supplied " + dns.readDhcp("eth0").value_or("?") +
              "\n" + ShapeNow(path, source) + "\n";
      text += "clear " + std::to_string(dns.writeStatic("eth0", "")) + "\n";
      text += (ReadAll(path) == kOriginal ? "original back" : "not the original: " + ReadAll(path)) + "\n";
      text += ShapeNow(path, source) + "\n";
      return text;
    };
    // The bind mount needs a mount namespace of its own so it ends with the body; the other shapes
    // run in a child process. Either way the body's text comes back here.
    const std::string out = k.shape == Shape::BindMount ? test::InPrivateMounts(body) : test::InChild(body);
    // The written text and the reads are the same for every shape; only the two shape lines
    // differ, and for the bind mount the write changes the mounted source in place.
    EXPECT_EQ(out, std::string("write 1\n") + ResolvConfDns::kMarker +
                       "\n"
                       "# The original is kept in BACKUP and is put back later.\n"
                       "nameserver 8.8.8.8\n"
                       "nameserver 8.8.4.4\n"
                       "# from the network\n"
                       "search lan\n"
                       "options edns0\n"
                       "static 8.8.8.8,8.8.4.4, supplied 192.168.77.1\n" +
                       k.whileWritten +
                       "\n"
                       "clear 1\n"
                       "original back\n" +
                       k.afterwards + "\n")
        << k.name;
  }
}

// A read-only bind mount refuses every write: nothing is switched, nothing is journalled, the user is told once
// (standard error and the status line) and the log has every refusal. Once writing works again, the write is
// journalled after it was made.
TEST(ResolvConfShapes, AWriteTheSystemRefusesIsToldOnceAndNeverJournalled) {
  // The bind mount and its read-only remount need root.
  if (!test::IsRoot()) GTEST_SKIP() << "a bind mount needs root";
  const std::string out = test::InPrivateMounts([] {
    test::TempDir dir;
    const std::string path = dir.path + "/resolv.conf", source = dir.path + "/source.conf";
    if (const auto error = MakeShape(Shape::BindMount, path, source); !error.empty()) return error;
    // Remounting the bind read-only makes every write to the file fail with a read-only file
    // system error.
    if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      return std::string("read-only remount failed");
    ClientContext ctx;
    test::SimNet net;
    ResolvConfDns resolv(path, dir.path + "/state/resolv.conf.orig");
    NetworkJournal journal(dir.path + "/journal");
    MemoryLog log;
    std::ostringstream errors;
    // The status label starts with the connected text; a refused write replaces it with the
    // failure text, and the test resets it before each connect.
    Label statuslabel{"连接成功"};
    // The journal, the log and the error stream are all passed in so the test can read what each
    // received.
    DnsManager dns{ctx, net.ip, resolv, &journal, log, errors};
    dns.statuslabel = &statuslabel;
    dns.RecordLocalDns();
    std::string text;
    // One connect: choose servers, apply them, report what is in force, then restore as at a
    // disconnect.
    const auto connect = [&] {
      ctx.dnsState = "1";
      ctx.chosenDnsList = "8.8.8.8,8.8.4.4";
      dns.ApplyChosenDns("10.8.0.2");
      text += "servers " + resolv.readDhcp("eth0").value_or("?") + "/" + resolv.readStatic("eth0").value_or("?") +
              ", journal " + std::to_string(journal.pending().size()) + ", log " + std::to_string(log.lines().size()) +
              ", status " + statuslabel.text + "\n";
      dns.RestoreDnsAtDisconnect();
    };
    connect();
    statuslabel.text = "连接成功";
    // The second refusal adds a log line but writes nothing more to standard error.
    connect();
    text += "standard error: " + errors.str();
    text += "log: " + log.lines().at(0) + "\n";
    // Writable again; the third connect succeeds, leaves the status text alone and journals the
    // write.
    if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr) != 0) return text + "rw remount failed";
    statuslabel.text = "连接成功";
    connect();
    // The restore at disconnect struck the entry and wrote the original back into the mounted
    // source.
    text += "after restore: journal " + std::to_string(journal.pending().size()) + ", " +
            (ReadAll(source) == kOriginal ? "original" : "changed") + "\n";
    // The temporary path appears in the messages, so it is replaced by RESOLV for a fixed
    // expectation.
    for (auto at = text.find(path); at != std::string::npos; at = text.find(path))
      text.replace(at, path.size(), "RESOLV");
    return text;
  });
  EXPECT_EQ(out,
            "servers 192.168.77.1/, journal 0, log 1, status DNS服务器设置失败\n"
            "servers 192.168.77.1/, journal 0, log 2, status DNS服务器设置失败\n"
            "standard error: writing DNS servers 8.8.8.8,8.8.4.4 for eth0: RESOLV: Read-only file system "
            "(resolv.conf RESOLV)\n"
            "log: writing DNS servers 8.8.8.8,8.8.4.4 for eth0: RESOLV: Read-only file system (resolv.conf RESOLV)\n"
            "servers 192.168.77.1/8.8.8.8,8.8.4.4, journal 1, log 2, status 连接成功\n"
            "after restore: journal 0, original\n");
}

// The fields are override, resolved running, resolv.conf bind-mounted and resolv.conf leading to
// resolved. A non-empty override wins outright; otherwise resolved is picked only when it runs,
// the file is not bind-mounted and the file leads to it.
TEST(LinuxInterfaceDns, SystemdResolvedOnlyWhenTheResolvConfInUseLeadsToIt) {
  const struct {
    DnsBackendFacts facts;
    const char* backend;
  } cases[] = {
      {{"", true, false, true}, "resolved"},          {{"", false, false, true}, "resolvconf"},  // not running
      {{"", true, true, true}, "resolvconf"},    // bind-mounted: the namespace's own file
      {{"", true, false, false}, "resolvconf"},  // a resolv.conf of its own, resolved unused
      {{"resolved", false, true, false}, "resolved"}, {{"resolvconf", true, false, true}, "resolvconf"},
  };
  for (const auto& c : cases) {
    // Printing the facts names the case that failed.
    EXPECT_EQ(PickDnsBackend(c.facts), c.backend)
        << c.facts.override << c.facts.resolvedRunning << c.facts.resolvConfMounted << c.facts.resolvConfUsesResolved;
  }
}

}  // namespace
}  // namespace varonel

namespace varonel {
namespace {

TEST(ResolvedDns, ReadsTheServersOfALinkAnswer) {
  // The servers after the link's colon, joined by commas; a link with none, or no answer at all,
  // gives an empty list.
  EXPECT_EQ(ResolvedDns::ParseLinkServers("Link 2 (eth0): 192.168.1.1 8.8.8.8\n"), "192.168.1.1,8.8.8.8");
  EXPECT_EQ(ResolvedDns::ParseLinkServers("Link 3 (wlan0):\n"), "");
  EXPECT_EQ(ResolvedDns::ParseLinkServers(""), "");
}

}  // namespace
}  // namespace varonel
