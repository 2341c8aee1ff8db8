#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>

#include "tests/devservice/ServiceFixture.h"
#include "tests/support/HostileServer.h"
#include "tests/updater/UpdaterSession.h"

extern char** environ;

namespace varonel {
namespace {

using test::HostileServer;
using test::TempFolder;
using test::UpdaterSession;

const std::string kDescriptionPath = "/api/pc/int/updatecheckztnet2110.php";
const std::string kOldClient = "#!/bin/sh\necho 2.1.12\n";
// The new client leaves a mark beside itself when it runs.
const std::string kNewClient = "#!/bin/sh\necho 2.1.13 > \"$(dirname \"$0\")/started\"\n";

DemoUpdate Release(std::vector<DemoUpdateFile> files, const std::string& force = "0") {
  DemoUpdate u;
  u.updateset = "1";
  u.netversion = "2.1.13";
  u.mainfile = "dravik";
  u.forceupdate = force;
  u.notes = {"1. 修复断线重拨的问题", "2. 新增香港线路"};
  u.files = std::move(files);
  return u;
}

// Progress texts before a file's 100.00% depend on how the bytes arrived: only the last one of each file is kept.
std::vector<std::string> Settled(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  const std::string progress = "ProgressLabel1\t正在更新 ";
  for (const auto& l : lines) {
    if (l.rfind(progress, 0) == 0 && l.size() >= 7 && l.compare(l.size() - 7, 7, "100.00%") != 0) continue;
    out.push_back(l);
  }
  return out;
}

const std::vector<std::string> kNotesLines = {"titlelabel\t发现新版本: 2.1.13",
                                              "contentlabel\t1. 修复断线重拨的问题\\n\\n2. 新增香港线路"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class UpdaterConsole : public test::ServiceFixture {
 protected:
  void serve(DemoUpdate u) {
    service().withState([&](ServiceState& s) { s.data.update = std::move(u); });
  }
  std::unique_ptr<UpdaterSession> session(std::unique_ptr<ProgramFolder> folder = nullptr) {
    return std::make_unique<UpdaterSession>(service().hostPort(), m_dir.path(), std::move(folder));
  }
  // The installed version: the client, its change log and a private file.
  void install() {
    m_dir.write("dravik", kOldClient, 0755);
    m_dir.write("changelog.txt", "2.1.12\n", 0644);
    m_dir.write("account.dat", "old account\n", 0600);
  }
  void expectOldInstall() {
    EXPECT_EQ(m_dir.read("dravik"), kOldClient);
    EXPECT_EQ(m_dir.read("changelog.txt"), "2.1.12\n");
    EXPECT_EQ(m_dir.read("account.dat"), "old account\n");
    EXPECT_EQ(m_dir.names(), (std::vector<std::string>{"account.dat", "changelog.txt", "dravik"}))
        << "no .tmp or .update-old left behind";
  }
  std::size_t fileRequests() { return service().requestsTo("/update/file.php").size(); }
  std::string fileUrl(const std::string& name) { return service().url("/update/file.php?name=" + name); }

  TempFolder m_dir;
};

TEST_F(UpdaterConsole, ForcedUpdateStartsWithoutButtonsAfterOneSecond) {
  install();
  serve(Release({{"dravik", kNewClient, ""}, {"changelog.txt", "2.1.13\n", ""}, {"account.dat", "new\n", ""}}, "1"));
  auto s = session();
  s->start({"--console"});
  EXPECT_FALSE(s->logic().view.startupdate.visible);
  EXPECT_FALSE(s->logic().view.cancelupdate.visible);
  s->loop.advance(999);
  EXPECT_EQ(fileRequests(), 0u);
  ASSERT_TRUE(s->finish());

  EXPECT_EQ(s->exitCode(), 0);
  EXPECT_EQ(Settled(s->lines()),
            Join(kNotesLines, {"ProgressLabel1\t正在更新", "ProgressLabel1\t正在更新 dravik: 100.00%",
                               "ProgressLabel1\t正在更新 changelog.txt: 100.00%",
                               "ProgressLabel1\t正在更新 account.dat: 100.00%", "start\t" + m_dir.file("dravik")}));
  EXPECT_EQ(s->shell.opened, std::vector<std::string>{m_dir.file("dravik")});
  EXPECT_EQ(m_dir.read("dravik"), kNewClient);
  EXPECT_EQ(m_dir.read("changelog.txt"), "2.1.13\n");
  EXPECT_EQ(m_dir.read("account.dat"), "new\n");
  // Each file keeps the mode of the one it replaced.
  EXPECT_EQ(m_dir.mode("dravik"), 0755u);
  EXPECT_EQ(m_dir.mode("changelog.txt"), 0644u);
  EXPECT_EQ(m_dir.mode("account.dat"), 0600u);
  EXPECT_EQ(m_dir.names(), (std::vector<std::string>{"account.dat", "changelog.txt", "dravik"}));
  EXPECT_NE(s->errors().find("fileurl: " + fileUrl("dravik") + "filename: dravik"), std::string::npos) << s->errors();
}

TEST_F(UpdaterConsole, ReplacedClientStillStarts) {
  // A client that lost its executable bits and a new file: the main file is executable afterwards.
  m_dir.write("dravik", kOldClient, 0640);
  serve(Release({{"dravik", kNewClient, ""}, {"lib.txt", "library\n", ""}}));
  auto s = session();
  s->start({"--console", "--yes"});
  ASSERT_TRUE(s->finish());
  ASSERT_EQ(s->exitCode(), 0);
  EXPECT_EQ(m_dir.mode("dravik"), 0750u);
  EXPECT_EQ(m_dir.mode("lib.txt"), 0644u);
  ASSERT_EQ(s->shell.opened, std::vector<std::string>{m_dir.file("dravik")});

  // Start it the way the shell does: the program itself, no parameters.
  const std::string path = s->shell.opened[0];
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(m_dir.read("started"), "2.1.13\n");
}

TEST_F(UpdaterConsole, AReplyWithoutIdLeavesTheWindowBlank) {
  install();
  for (const std::string answer : {"--yes", "--no"}) {
    SCOPED_TRACE(answer);
    DemoUpdate u;
    u.reply = R"({"data":[{"filename":"changelog.txt","fileurl":")" + fileUrl("changelog.txt") +
              R"("}],"updateset":"1","data2":[{"info":"1. 修复"}],"netversion":"2.1.13","mainfile":"dravik"})";
    serve(u);
    auto s = session();
    s->start({"--console", answer});
    ASSERT_TRUE(s->finish());
    EXPECT_EQ(s->logic().view.titlelabel.text, "");
    EXPECT_EQ(s->logic().view.contentlabel.text, "");
    EXPECT_EQ(s->lines(), std::vector<std::string>{answer == "--yes" ? "answer\t现在更新" : "answer\t取消更新"});
    EXPECT_EQ(s->exitCode(), 1);
    // "现在更新" without an offer ends without the client; "取消更新" has no main file to start.
    EXPECT_TRUE(s->shell.opened.empty());
  }
  EXPECT_EQ(fileRequests(), 0u);
  expectOldInstall();
}

TEST_F(UpdaterConsole, MissingMainFileStopsBeforeAnyDownload) {
  m_dir.write("changelog.txt", "2.1.12\n");
  for (const std::string force : {"1", "0"}) {
    SCOPED_TRACE(force);
    serve(Release({{"changelog.txt", "2.1.13\n", ""}}, force));
    auto s = session();
    s->start(force == "1" ? std::vector<std::string>{"--console"} : std::vector<std::string>{"--console", "--yes"});
    ASSERT_TRUE(s->finish());
    EXPECT_EQ(s->lines(),
              Join(kNotesLines, force == "1" ? std::vector<std::string>{"ProgressLabel1\t无法更新，请稍后再试。"}
                                             : std::vector<std::string>{"answer\t现在更新",
                                                                        "ProgressLabel1\t无法更新，请稍后再试。"}));
    EXPECT_EQ(s->exitCode(), 1);
    EXPECT_TRUE(s->shell.opened.empty());
  }
  EXPECT_EQ(fileRequests(), 0u);
  EXPECT_EQ(m_dir.read("changelog.txt"), "2.1.12\n");
}

TEST_F(UpdaterConsole, ServerWithoutContentLengthShowsNoPercentage) {
  install();
  HostileServer files;
  const std::string body(70000, 'n');
  files.on("/changelog.txt", {HostileServer::Shape::NoLength, body});
  serve(Release({{"changelog.txt", "", files.url("/changelog.txt")}}));
  auto s = session();
  s->start({"--console", "--yes"});
  ASSERT_TRUE(s->finish());
  EXPECT_EQ(s->exitCode(), 0);
  EXPECT_EQ(s->lines(),
            Join(kNotesLines, {"answer\t现在更新", "ProgressLabel1\t正在更新", "start\t" + m_dir.file("dravik")}));
  EXPECT_EQ(s->logic().view.ProgressBar1.max, 0);
  EXPECT_EQ(s->logic().view.ProgressBar1.position, 70000);
  EXPECT_EQ(m_dir.read("changelog.txt"), body);
}

TEST_F(UpdaterConsole, NotesStartingWithAnEmptyInfoBeginWithTwoLineBreaks) {
  install();
  DemoUpdate u = Release({{"changelog.txt", "2.1.13\n", ""}});
  u.notes = {"", "", "2. 新增香港线路"};
  serve(u);
  auto s = session();
  s->start({"--console", "--no"});
  ASSERT_TRUE(s->finish());
  EXPECT_EQ(s->logic().description().notes, "\r\n\r\n2. 新增香港线路");
  EXPECT_EQ(s->lines(),
            (std::vector<std::string>{"titlelabel\t发现新版本: 2.1.13", "contentlabel\t\\n\\n2. 新增香港线路",
                                      "answer\t取消更新", "start\t" + m_dir.file("dravik")}));
  EXPECT_EQ(s->exitCode(), 1);
  expectOldInstall();
}

TEST_F(UpdaterConsole, ADownloadFailingHalfwayLeavesEveryOldFile) {
  HostileServer broken;
  broken.on("/short", {HostileServer::Shape::Truncated, std::string(5000, 's')});
  broken.on("/error", {HostileServer::Shape::Normal, "busy", 503});
  struct Case {
    std::string url, error;
  };
  const Case cases[] = {
      {broken.url("/short"), "文件不完整"},
      {broken.url("/error"), "HTTP 503"},
      {"", "HTTP 404"},  // the service has no such file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    install();
    serve(Release({{"dravik", kNewClient, ""},
                   {"changelog.txt", "2.1.13\n", c.url.empty() ? fileUrl("missing") : c.url},
                   {"account.dat", "new\n", ""}}));
    auto s = session();
    s->start({"--console", "--yes"});
    ASSERT_TRUE(s->finish());
    EXPECT_EQ(s->exitCode(), 1);
    EXPECT_EQ(s->lines().back(), "start\t" + m_dir.file("dravik"));
    EXPECT_EQ(s->logic().view.ProgressLabel1.text, "更新失败: 下载 changelog.txt 失败: " + c.error);
    expectOldInstall();
  }
}

TEST_F(UpdaterConsole, AStalledServerFailsAfterThirtySecondsWithoutData) {
  install();
  HostileServer stalled;
  stalled.on("/changelog.txt", {HostileServer::Shape::Stall, "2.1.13\n"});
  serve(Release({{"dravik", kNewClient, ""}, {"changelog.txt", "", stalled.url("/changelog.txt")}}));
  auto s = session();
  s->start({"--console", "--yes"});
  // HEAD and GET of the first file, HEAD and GET of the second.
  ASSERT_TRUE(s->loop.runUntil([&] { return s->logic().requestsStarted() == 4; }));
  s->loop.advance(UpdateMain::kStallMs - 1);
  EXPECT_FALSE(s->loop.runUntil([&] { return s->ended(); }, 300));
  s->loop.advance(1);
  ASSERT_TRUE(s->loop.runUntil([&] { return s->ended(); }));
  EXPECT_EQ(s->exitCode(), 1);
  EXPECT_EQ(s->logic().view.ProgressLabel1.text, "更新失败: 下载 changelog.txt 失败: 30秒未收到数据");
  expectOldInstall();
}

TEST_F(UpdaterConsole, NamesOutsideTheFolderAreRefusedWithNothingWritten) {
  TempFolder outside;
  install();
  ASSERT_EQ(::symlink(outside.path().c_str(), m_dir.file("elsewhere").c_str()), 0);
  ASSERT_EQ(::symlink(outside.file("victim").c_str(), m_dir.file("victim").c_str()), 0);
  outside.write("victim", "keep\n");
  const std::string absolute = outside.file("x");
  for (const std::string& name :
       {std::string("../x"), absolute, std::string("sub/../../x"), std::string("elsewhere/x"), std::string("victim")}) {
    SCOPED_TRACE(name);
    serve(Release({{"changelog.txt", "2.1.13\n", ""}, {name, "evil\n", fileUrl("changelog.txt")}}));
    auto s = session();
    s->start({"--console", "--yes"});
    ASSERT_TRUE(s->finish());
    EXPECT_EQ(s->exitCode(), 1);
    EXPECT_EQ(s->logic().view.ProgressLabel1.text, "更新失败: 文件名超出程序目录: \"" + name + "\"");
    EXPECT_EQ(m_dir.read("changelog.txt"), "2.1.12\n");
    EXPECT_EQ(outside.names(), std::vector<std::string>{"victim"});
    EXPECT_EQ(outside.read("victim"), "keep\n");
  }
  EXPECT_EQ(fileRequests(), 0u);
  EXPECT_EQ(m_dir.names(), (std::vector<std::string>{"account.dat", "changelog.txt", "dravik", "elsewhere", "victim"}));
}

// Refuses the rename of one file, as a system does for a file in use.
class BusyFolder : public ProgramFolder {
 public:
  BusyFolder(const std::string& dir, std::string busy) : ProgramFolder(dir), m_busy(std::move(busy)) {}
  int renameFile(const std::string& from, const std::string& to) override {
    if (from == m_busy + ".tmp") return ETXTBSY;
    return ProgramFolder::renameFile(from, to);
  }

 private:
  std::string m_busy;
};

TEST_F(UpdaterConsole, TargetInUse) {
  install();
  serve(Release({{"dravik", kNewClient, ""}, {"changelog.txt", "2.1.13\n", ""}, {"account.dat", "new\n", ""}}));

  // A refused replacement puts back the files replaced before it.
  auto refused = session(std::make_unique<BusyFolder>(m_dir.path(), m_dir.file("changelog.txt")));
  refused->start({"--console", "--yes"});
  ASSERT_TRUE(refused->finish());
  EXPECT_EQ(refused->exitCode(), 1);
  EXPECT_EQ(refused->logic().view.ProgressLabel1.text,
            "更新失败: 无法替换 " + m_dir.file("changelog.txt") + ": Text file busy");
  EXPECT_EQ(refused->shell.opened, std::vector<std::string>{m_dir.file("dravik")});
  expectOldInstall();
  refused.reset();  // its lock goes with it

  // On Linux a file open elsewhere is replaced all the same: its reader keeps the old content.
  const int reader = ::open(m_dir.file("changelog.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto s = session();
  s->start({"--console", "--yes"});
  ASSERT_TRUE(s->finish());
  EXPECT_EQ(s->exitCode(), 0);
  char buf[32] = {};
  EXPECT_EQ(::read(reader, buf, sizeof buf), 7);
  EXPECT_EQ(std::string(buf), "2.1.12\n");
  ::close(reader);
  EXPECT_EQ(m_dir.read("changelog.txt"), "2.1.13\n");
}

TEST_F(UpdaterConsole, TwoUpdatersAtOnce) {
  install();
  serve(Release({{"changelog.txt", "2.1.13\n", ""}}, "1"));
  auto first = std::make_unique<ProgramFolder>(m_dir.path());
  std::string error;
  ASSERT_EQ(first->lock(error), ProgramFolder::LockResult::Taken);
  auto s = session();
  s->start({"--console"});
  ASSERT_TRUE(s->finish());
  EXPECT_EQ(s->lines(), std::vector<std::string>{"ProgressLabel1\t另一个更新程序正在运行。"});
  EXPECT_EQ(s->exitCode(), 1);
  EXPECT_TRUE(s->shell.opened.empty());
  EXPECT_TRUE(service().requestsTo(kDescriptionPath).empty());

  first.reset();
  auto next = session();
  next->start({"--console"});
  ASSERT_TRUE(next->finish());
  EXPECT_EQ(next->exitCode(), 0);
}

// A folder this process may not write (a system package; tests run as root, so it is declared).
class ReadOnlyFolder : public ProgramFolder {
 public:
  using ProgramFolder::ProgramFolder;
  bool writable() const override { return false; }
};

TEST_F(UpdaterConsole, ReadOnlyFolderSaysSoAndTouchesNothing) {
  install();
  serve(Release({{"changelog.txt", "2.1.13\n", ""}}, "1"));
  auto s = session(std::make_unique<ReadOnlyFolder>(m_dir.path()));
  s->start({"--console"});
  ASSERT_TRUE(s->finish());
  EXPECT_EQ(s->lines(), std::vector<std::string>{"ProgressLabel1\t程序目录 " + m_dir.path() +
                                                 " 不可写，无法在此更新，请从官网下载新版本。"});
  EXPECT_EQ(s->exitCode(), 1);
  EXPECT_TRUE(s->shell.opened.empty());
  EXPECT_TRUE(service().requestsTo(kDescriptionPath).empty());
  expectOldInstall();
}

TEST_F(UpdaterConsole, WithoutAnAnswerNothingHappens) {
  install();
  serve(Release({{"changelog.txt", "2.1.13\n", ""}}));
  auto s = session();
  s->start({"--console"});
  ASSERT_TRUE(s->finish());
  EXPECT_EQ(s->lines(), Join(kNotesLines, {"answer\tnone (--yes or --no)"}));
  EXPECT_EQ(s->exitCode(), 1);
  EXPECT_TRUE(s->shell.opened.empty());
  expectOldInstall();
}

// The program itself, as a script runs it: the real loop, transport and shell, and the client really started.
TEST_F(UpdaterConsole, TheProgramUpdatesAndStartsTheClient) {
  install();
  // A client that keeps running a while after the updater ended: the script reading the updater's output must not
  // wait for it.
  const std::string client = "#!/bin/sh\nsleep 1\necho 2.1.13 > \"$(dirname \"$0\")/started\"\n";
  serve(Release({{"dravik", client, ""}, {"changelog.txt", "2.1.13\n", ""}}));
  const std::string command = std::string(VARONEL_UPDATE_PROGRAM) + " --console --update-host " + service().hostPort() +
                              " --dir " + m_dir.path() + " --yes 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, p))
    out.append(buf, n);
  const int status = ::pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("ProgressLabel1\t正在更新 changelog.txt: 100.00%\nstart\t" + m_dir.file("dravik") + "\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(m_dir.read("changelog.txt"), "2.1.13\n");
  EXPECT_EQ(m_dir.read("started"), "<missing>") << "the output ended before the client did";
  // The client runs on its own, detached: wait (in real time, bounded) for the mark it leaves.
  for (int i = 0; i < 500 && m_dir.read("started") != "2.1.13\n"; ++i)
    ::usleep(10000);
  EXPECT_EQ(m_dir.read("started"), "2.1.13\n");
}

TEST(UpdateOptions, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{}, ""},
      {{"--console", "--update-host", "127.0.0.1:9000", "--dir", "/opt/x", "--yes"}, ""},
      {{"--console", "--yes", "--no"}, "--yes and --no exclude each other"},
      {{"--console", "--update-host"}, "--update-host needs HOST[:PORT]"},
      {{"--console", "--dir"}, "--dir needs a folder"},
      {{"--yes"}, "--update-host, --dir, --yes and --no go with --console"},
      {{"--console", "x"}, "unknown argument x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseUpdateOptions(c.args).error, c.error) << c.args.size();
  const UpdateOptions o = ParseUpdateOptions(cases[1].args);
  EXPECT_EQ(o.updateHost, "127.0.0.1:9000");
  EXPECT_EQ(o.dir, "/opt/x");
  EXPECT_EQ(o.answer, UpdateOptions::Answer::Yes);
}

}  // namespace
}  // namespace varonel
