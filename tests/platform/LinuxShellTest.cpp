#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/linux/LinuxShell.h"

namespace varonel {
namespace {

namespace fs = std::filesystem;

std::string readWhenThere(const fs::path& file) {
  // The child runs on its own; give it a few seconds of real time to write its answer.
  for (int i = 0; i < 500 && !fs::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A game program with blanks and quotes in its name starts directly, without a shell, in its own folder.
TEST(LinuxShell, AProgramStartsInItsOwnFolderWhateverItsName) {
  char tmpl[] = "/tmp/varonel-shell-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  const fs::path folder = root / "My \"Game\" $(x)";
  fs::create_directories(folder);
  const fs::path program = folder / "run it; 'now'.sh";
  {
    std::ofstream out(program);
    out << "#!/bin/sh\npwd > \"" << (root / "answer").string() << "\"\n";
  }
  ::chmod(program.c_str(), 0755);
  LinuxShell shell;
  ASSERT_TRUE(shell.open(program.string()));
  EXPECT_EQ(readWhenThere(root / "answer"), folder.string() + "\n");
  fs::remove_all(root);
}

TEST(LinuxShell, NothingToOpenIsAFailure) {
  LinuxShell shell;
  EXPECT_FALSE(shell.open(""));
}

}  // namespace
}  // namespace varonel
