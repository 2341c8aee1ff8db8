#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "cli/SettingsCommands.h"

namespace varonel {
namespace {

// The console's settings commands on settings files of a folder of the test's own.
class SettingsCommands : public ::testing::Test {
 protected:
  std::string dir;
  std::ostringstream out, err;

  void SetUp() override {
    char name[] = "/tmp/varonel-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  int run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    args.insert(args.begin(), {"--platform", "sim", "--state-dir", dir});
    const FrontOptions options = ParseFrontOptions(args);
    return RunSettingsCommand(options, options.rest, out, err);
  }
  // The printed value of one setting.
  std::string value(const std::string& name) {
    EXPECT_EQ(run({"settings"}), 0);
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(name + "\t", 0) == 0) return line.substr(name.size() + 1);
    }
    return "(none)";
  }
};

TEST_F(SettingsCommands, PrintsEverySettingOfTheWindow) {
  EXPECT_EQ(run({"settings"}), 0);
  EXPECT_EQ(out.str(),
            "selectdnsindex\t1\nselectdnsvalue\t\nshortcutkeycheck\t0\nshortcutname\tF6\nshortcutdelcheck\t0\n"
            "aclcheck\t0\nacltime\t180\nacldelcheck\t0\nredialcheck\t0\nredialtime\t30\nstoplocalcheck\t0\n"
            "taskmincheck\t0\n");
  EXPECT_EQ(err.str(), "");
}

TEST_F(SettingsCommands, SetGoesThroughTheChecksOfOk) {
  struct Case {
    std::vector<std::string> args;
    int rc;
    std::string out;
  };
  for (const Case& c : {
           Case{{"selectdnsindex=3", "aclcheck=1", "redialcheck=1"}, 1, "message\t自动换IP和自动重拨不能同时启用\n"},
           Case{{"acltime=99999999"}, 1, "message\t间隔时间必须是整数秒，且不能超过2147473秒\n"},
           Case{{"selectdnsindex=6", "selectdnsvalue=1.2.3.4\nnameserver 6.6.6.6"},
                1,
                "message\tDNS IP格式不正确，请输入一个或两个IPv4地址，用逗号分开\n"},
           Case{{"redialcheck=1", "redialtime=15", "shortcutkeycheck=1", "shortcutname=END"}, 0, ""},
       }) {
    EXPECT_EQ(run({"settings", "set"}), 2);
    std::vector<std::string> args{"settings", "set"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run(args), c.rc) << c.args[0];
    EXPECT_EQ(out.str(), c.out) << c.args[0];
  }
  // The DNS choice of the refused first case stayed stored; the switches of the refused cases did not.
  EXPECT_EQ(value("selectdnsindex"), "3");
  EXPECT_EQ(value("aclcheck"), "0");
  EXPECT_EQ(value("acltime"), "180");
  EXPECT_EQ(value("redialcheck"), "1");
  EXPECT_EQ(value("redialtime"), "15");
  EXPECT_EQ(value("shortcutname"), "END");
}

TEST_F(SettingsCommands, AStoredManualListStaysWhenOtherSettingsChange) {
  EXPECT_EQ(run({"settings", "set", "selectdnsindex=6", "selectdnsvalue=9.9.9.9,1.1.1.1"}), 0);
  EXPECT_EQ(run({"settings", "set", "taskmincheck=1"}), 0);
  EXPECT_EQ(value("selectdnsindex"), "6");
  EXPECT_EQ(value("selectdnsvalue"), "9.9.9.9,1.1.1.1");
  EXPECT_EQ(value("taskmincheck"), "1");
}

TEST_F(SettingsCommands, WhatDoesNotFitASettingIsRefusedBeforeAnythingIsStored) {
  for (const auto& [arg, message] : std::vector<std::pair<std::string, std::string>>{
           {"bogus=1", "dravik-cli: no setting \"bogus\"\n"},
           {"aclcheck=2", "dravik-cli: aclcheck takes 1 (on) or 0 (off), not \"2\"\n"},
           {"shortcutname=F5", "dravik-cli: shortcutname takes F6 to F12, HOME or END, not \"F5\"\n"},
           {"selectdnsindex=7", "dravik-cli: selectdnsindex takes a DNS choice, 1 to 6, not \"7\"\n"},
           {"acltime", "dravik-cli: settings set takes NAME=VALUE, not \"acltime\"\n"}}) {
    EXPECT_EQ(run({"settings", "set", "selectdnsindex=2", arg}), 2) << arg;
    EXPECT_EQ(err.str(), message);
  }
  EXPECT_EQ(value("selectdnsindex"), "1");
}

}  // namespace
}  // namespace varonel
