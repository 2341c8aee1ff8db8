#include <gtest/gtest.h>

#include "tests/vpn/VpnHarness.h"

namespace varonel {
namespace {

using test::VpnHarness;

TEST(L2tp, ValueAlreadySetDialsAtOnce) {
  VpnHarness x;
  x.selectRow(0);
  x.connect();
  EXPECT_TRUE(x.prompts().empty());
  EXPECT_NE(x.h.ctx.dial.rasConnHandle, 0u);
}

TEST(L2tp, MissingValueIsWrittenTheServiceHostRestartedAndTheDialGoesOn) {
  VpnHarness x;
  x.h.registry.writeInteger(Hive::LocalMachine, test::kRasManKey, "ProhibitIpSec", 0);
  x.processes.add({100, "svchost.exe", std::string("C:\\svchost.exe -k LocalService")});
  x.processes.add({200, "SVCHOST.EXE", std::string("C:\\svchost.exe -k netsvcs")});
  x.processes.add({300, "svchost.exe", std::string("C:\\svchost.exe -k netsvc")});
  x.selectRow(0);
  const auto start = x.h.loop.ticks();
  x.connect();
  EXPECT_EQ(x.prompts().at(0).rfind("1、此台电脑是第一次使用L2TP模式", 0), 0u);
  EXPECT_EQ(x.h.registry.readInteger(Hive::LocalMachine, test::kRasManKey, "PROHIBITIPSEC").value_or(0), 1u);
  EXPECT_EQ(x.processes.terminated(), (std::vector<std::uint32_t>{200}));
  std::vector<std::string> expected;
  for (const char* s : {"AudioSrv", "CryptSvc", "RasMan", "Dhcp", "lanmanworkstation", "netman"}) {
    expected.push_back(s);
    expected.push_back(s);
  }
  EXPECT_EQ(x.serviceControl.requests(), expected);
  EXPECT_GE(x.h.loop.ticks() - start, 16000);
  EXPECT_NE(x.h.ctx.dial.rasConnHandle, 0u);
}

TEST(L2tp, RefusedServiceStartsAreLoggedAndTheDialGoesOn) {
  VpnHarness x;
  x.h.registry.writeInteger(Hive::LocalMachine, test::kRasManKey, "ProhibitIpSec", 0);
  x.processes.add({300, "svchost.exe", std::string("C:\\svchost.exe -k netsvc")});
  std::vector<std::string> expected;
  for (const char* s : {"AudioSrv", "CryptSvc", "RasMan", "Dhcp", "lanmanworkstation", "netman"}) {
    x.serviceControl.add(s, false);  // the first start runs it, the second is refused
    expected.push_back(std::string("mode two preparation: cannot start ") + s);
  }
  x.selectRow(0);
  x.connect();
  EXPECT_EQ(x.logged("mode two"), expected);
  EXPECT_NE(x.h.ctx.dial.rasConnHandle, 0u);
}

TEST(L2tp, NoServiceHostMeansNoRestartAndNoWait) {
  VpnHarness x;
  x.h.registry.deleteValue(Hive::LocalMachine, test::kRasManKey, "ProhibitIpSec");
  x.selectRow(0);
  const auto start = x.h.loop.ticks();
  x.connect();
  EXPECT_LT(x.h.loop.ticks() - start, 4000);
  EXPECT_TRUE(x.serviceControl.requests().empty());
  EXPECT_EQ(x.v.statuslabel.text, "正在进行L2TP设置，请稍等10秒左右......");
}

TEST(L2tp, KeyThatCannotBeOpenedStopsTheAttempt) {
  VpnHarness x;
  x.h.registry.deleteKey(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\RasMan");
  x.selectRow(0);
  x.connect();
  EXPECT_EQ(x.prompts(), (std::vector<std::string>{"系统出错，不支持模式二，将以模式一连接"}));
  EXPECT_TRUE(x.v.btn_conn.visible);
  EXPECT_EQ(x.v.statuslabel.text, "连接已经断开");
  EXPECT_EQ(x.h.ctx.dial.rasConnHandle, 0u);
}

TEST(L2tp, ForcingCommandAsksFirst) {
  VpnHarness x;
  x.h.prompts.answers = {false, true};
  x.vpn.L2TPQ1Click();
  EXPECT_EQ(x.h.prompts.shown.size(), 1u);
  EXPECT_EQ(x.h.prompts.shown[0].text, "确定要强制生效L2TP的设置吗？");
  x.vpn.L2TPQ1Click();
  EXPECT_EQ(x.h.prompts.shown.back().text, "强制生效OK!\r\n\r\n尝试继续连接");
  EXPECT_EQ(x.h.prompts.shown.back().icon, MessageIcon::Information);
}

}  // namespace
}  // namespace varonel
