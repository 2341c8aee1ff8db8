#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "client/core/Constants.h"
#include "client/ui/GlobalHotKey.h"
#include "client/ui/SettingsDialog.h"
#include "platform/sim/MemoryRegistry.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/ui/QtTestApp.h"
#include "tests/vpn/VpnHarness.h"

namespace varonel {
namespace {

using test::Child;

TEST(SettingsWindow, ShowsTheViewAndHandsTheInputToItsLogic) {
  test::WidgetsApp();
  MemoryRegistry registry;
  ClientContext ctx;
  ctx.applicationTitle = kApplicationTitle;
  ctx.bootstrap.autoiponoff = "1";
  test::RecordingPrompts prompts;
  SettingsDialog logic(registry, ctx, prompts, SettingsActions{});
  logic.FormShow();
  SettingsDialogQt window(logic);
  EXPECT_EQ(window.windowTitle().toStdString(), "高级设置");
  EXPECT_TRUE(Child<QGroupBox>(window, "sGroupBox1")->isHidden());
  EXPECT_FALSE(Child<QGroupBox>(window, "sGroupBox3")->isHidden());
  EXPECT_EQ(Child<QLineEdit>(window, "acltime")->text().toStdString(), "180");
  EXPECT_EQ(Child<QComboBox>(window, "shortcutname")->currentText().toStdString(), "F6");
  EXPECT_TRUE(Child<QRadioButton>(window, "sRadioButton2")->isChecked());

  Child<QRadioButton>(window, "sRadioButton7")->click();  // 阿里DNS, the third choice
  EXPECT_EQ(logic.view.dnsChoice(), "3");
  auto* acltime = Child<QLineEdit>(window, "acltime");
  acltime->setText("29");
  emit acltime->textEdited("29");
  Child<QPushButton>(window, "sButton1")->click();
  EXPECT_EQ(prompts.texts(), (std::vector<std::string>{"间隔时间不能小于30秒"}));
  EXPECT_FALSE(logic.view.closed);
  EXPECT_EQ(registry.readString(Hive::CurrentUser, kUserKey, "selectdnsindex"), "3");
}

TEST(GlobalHotKey, WithoutX11NothingIsGrabbedAndTheDesktopIsToldOnce) {
  test::WidgetsApp();
  EXPECT_EQ(GlobalHotKey::KeySymbol("F6"), 0xffc3u);
  EXPECT_EQ(GlobalHotKey::KeySymbol("F12"), 0xffc9u);
  EXPECT_EQ(GlobalHotKey::KeySymbol("HOME"), 0xff50u);
  EXPECT_EQ(GlobalHotKey::KeySymbol("END"), 0xff57u);
  EXPECT_EQ(GlobalHotKey::KeySymbol("F5"), 0u);

  ::unsetenv("DISPLAY");
  GlobalHotKey key;
  EXPECT_FALSE(key.available());
  EXPECT_FALSE(key.grab("F6"));
  test::VpnHarness x;
  std::vector<std::string> told;
  InstallDesktopSwitching(
      x.runtime, key, [&](const std::string& title, const std::string& text) { told.push_back(title + ": " + text); });
  EXPECT_FALSE(x.runtime.switcher->RegisterSwitchHotKey("F6"));
  EXPECT_FALSE(x.runtime.switcher->RegisterSwitchHotKey("F7"));
  EXPECT_EQ(told,
            (std::vector<std::string>{"换节点热键不可用: 此桌面没有X11，无法注册全局热键；请使用菜单中的“一键换IP”"}));
  EXPECT_TRUE(x.h.prompts.shown.empty());
}

// A virtual X server of the test's own (no TCP), for the grabs.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(int number) : m_name(":" + std::to_string(number)) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (std::filesystem::exists(socket)) return;  // taken: the test is skipped
    std::vector<std::string> args{"Xvfb", m_name, "-nolisten", "tcp", "-screen", "0", "640x480x24"};
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&m_pid, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) {
      m_pid = 0;
      return;
    }
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_up = std::filesystem::exists(socket);
  }
  ~VirtualDisplay() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  bool up() const { return m_up; }
  const std::string& name() const { return m_name; }

 private:
  std::string m_name;
  pid_t m_pid = 0;
  bool m_up = false;
};

TEST(GlobalHotKey, AKeyHeldByAnotherClientIsRefusedWithoutAnXError) {
  if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
  VirtualDisplay display(97);
  if (!display.up()) GTEST_SKIP() << "no virtual X server on " << display.name();
  test::WidgetsApp();
  ::setenv("DISPLAY", display.name().c_str(), 1);
  GlobalHotKey first, second;
  ASSERT_TRUE(first.available());
  EXPECT_TRUE(first.grab("F6"));
  EXPECT_EQ(first.heldKey(), "F6");
  EXPECT_TRUE(first.grab("F6"));  // again: harmless
  EXPECT_FALSE(second.grab("F6"));
  EXPECT_EQ(second.heldKey(), "");
  EXPECT_TRUE(second.grab("END"));
  first.grab("F7");  // F6 is given back first
  EXPECT_TRUE(second.grab("F6"));
  ::unsetenv("DISPLAY");
}

}  // namespace
}  // namespace varonel
