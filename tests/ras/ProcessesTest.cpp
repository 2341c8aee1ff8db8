#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxProcessesChild.h"
#include "platform/sim/SimProcesses.h"

namespace varonel {
namespace {

TEST(LinuxProcesses, ListsAChildWithItsCommandLineAndTerminatesIt) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execlp("sleep", "sleep", "3600", "0.5", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  struct Reaper {  // the child never outlives the test, whatever fails
    pid_t pid;
    ~Reaper() {
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
  } reaper{pid};
  LinuxProcesses processes;
  std::optional<ProcessInfo> found;
  for (int i = 0; i < 2000 && !(found && found->exeName == "sleep"); ++i) {
    for (const auto& p : processes.list())
      if (p.pid == static_cast<std::uint32_t>(pid)) found = p;
    if (!(found && found->exeName == "sleep")) ::usleep(5000);  // until exec has replaced the forked copy
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(found->exeName, "sleep");
  ASSERT_TRUE(found->commandLine);
  EXPECT_EQ(*found->commandLine, "sleep 3600 0.5");
  auto all = processes.list();
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a.pid < b.pid; }));

  EXPECT_TRUE(processes.terminate(static_cast<std::uint32_t>(pid)));
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  reaper.pid = 0;  // reaped: the id may belong to someone else now
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(processes.terminate(static_cast<std::uint32_t>(pid)));
  EXPECT_FALSE(processes.terminate(0));
}

TEST(LinuxProcesses, RunProcessReportsStatusAndOutput) {
  std::string out;
  EXPECT_EQ(RunProcess({"sh", "-c", "echo one; echo two >&2; exit 3"}, &out), 3);
  EXPECT_EQ(out, "one\ntwo\n");
  EXPECT_EQ(RunProcess({"/nonexistent/program"}), -1);
  EXPECT_EQ(RunProcess({"sh", "-c", "kill -TERM $$"}), 128 + SIGTERM);
}

TEST(SimProcesses, TableTerminationAndProtection) {
  SimProcesses p({{30, "svchost.exe", std::string("svchost.exe -k netsvcs")},
                  {10, "SVCHOST.EXE", std::nullopt},
                  {20, "explorer.exe", std::string("explorer.exe")}});
  auto list = p.list();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].pid, 10u);
  EXPECT_FALSE(list[0].commandLine);
  p.protect(20);
  EXPECT_FALSE(p.terminate(20));
  EXPECT_TRUE(p.terminate(30));
  EXPECT_FALSE(p.terminate(30));
  EXPECT_FALSE(p.terminate(99));
  EXPECT_EQ(p.terminated(), std::vector<std::uint32_t>{30});
  EXPECT_EQ(p.list().size(), 2u);
}

}  // namespace
}  // namespace varonel
