#include <gtest/gtest.h>

#include "platform/UpdaterLaunch.h"
#include "platform/sim/RecordingShell.h"
#include "tests/updater/UpdaterSession.h"
#include "updater/ProgramFolder.h"

namespace varonel {
namespace {

using test::TempFolder;

TEST(UpdaterLaunch, StartsTheUpdaterOfTheClientsOwnFolder) {
  struct Case {
    bool present, writable;
    UpdaterLaunch result;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {true, true, UpdaterLaunch::Started, {"/home/u/.local/opt/varonel/update"}},
      {false, true, UpdaterLaunch::Missing, {}},
      {true, false, UpdaterLaunch::ReadOnlyFolder, {}},
  };
  for (const Case& c : cases) {
    RecordingShell shell;
    shell.folder = "/home/u/.local/opt/varonel";
    if (c.present) shell.files.insert("/home/u/.local/opt/varonel/update");
    if (!c.writable) shell.readOnlyFolders.insert(shell.folder);
    EXPECT_EQ(LaunchUpdater(shell, "update"), c.result);
    EXPECT_EQ(shell.opened, c.opened);
  }
}

TEST(ProgramFolder, NamesResolveInsideTheFolderOnly) {
  TempFolder dir, outside;
  ASSERT_EQ(::mkdir(dir.file("lib").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("lib", dir.file("current").c_str()), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), dir.file("out").c_str()), 0);
  dir.write("lib/real", "x");
  ASSERT_EQ(::symlink("lib/real", dir.file("alias").c_str()), 0);
  ProgramFolder folder(dir.path());
  struct Case {
    std::string name, path;  // path "": refused
  };
  const Case cases[] = {
      {"dravik", dir.file("dravik")},
      {"./lib//x.so", dir.file("lib/x.so")},
      {"current/x.so", dir.file("lib/x.so")},  // a link inside the folder is followed
      {"alias", dir.file("lib/real")},         // a linked file is replaced where it lives
      {"", ""},
      {".", ""},
      {"..", ""},
      {"../x", ""},
      {"lib/../../x", ""},
      {"/etc/passwd", ""},
      {"out/x", ""},
      {"missing/x", ""},
  };
  for (const Case& c : cases) {
    const ProgramFolder::Resolved r = folder.resolve(c.name);
    EXPECT_EQ(r.ok() ? r.path : "", c.path) << c.name << ": " << r.error;
  }
  // An empty main file name is the folder, not a file.
  EXPECT_FALSE(folder.isRegularFile(""));
  EXPECT_FALSE(folder.isRegularFile("lib"));
  EXPECT_TRUE(folder.isRegularFile("alias"));
}

}  // namespace
}  // namespace varonel
