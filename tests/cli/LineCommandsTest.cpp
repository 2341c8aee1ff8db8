// The console's connect command, its listing of the lines and the session commands that show the connection,
// on the runtime both fronts use, against the development service, in virtual time.
#include <gtest/gtest.h>

#include <sstream>

#include "base/ManualEventLoop.h"
#include "cli/LineCommands.h"
#include "cli/SessionCommands.h"
#include "client/core/Constants.h"
#include "tests/cli/CliFixture.h"

namespace varonel {
namespace {

using test::HasLine;
using test::LinesOf;

class LineCommands : public test::CliFixture {
 protected:
  ManualEventLoop loop;
  InlineTaskRunner workers;
  MemoryLog log;
  std::ostringstream out, err;
  std::unique_ptr<ClientSession> session;

  void TearDown() override {
    session.reset();
    CliFixture::TearDown();
  }

  // A session logged in as user, past its show sequence, with nothing printed yet.
  void login(const std::string& user, const std::string& password) {
    session.reset();
    const FrontOptions options = ParseFrontOptions(simOptions());
    ASSERT_EQ(options.error, "");
    session = std::make_unique<ClientSession>(options, loop, workers, log, out);
    ASSERT_EQ(session->error, "");
    ASSERT_TRUE(session->start(user, password));
    loop.advance(150);
    out.str("");
    err.str("");
  }

  std::string run(const std::vector<std::string>& commands) {
    out.str("");
    for (const auto& c : commands)
      RunSessionCommand(*session, c);
    return out.str();
  }

  IpHelperBackends& net() { return session->runtime->backends().network.net; }
  int defaultRoutes() {
    std::vector<ForwardRow> rows;
    net().ip->getForwardTable(rows);
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const ForwardRow& r) { return r.destination == 0 && r.mask == 0; }));
  }
};

TEST_F(LineCommands, ConnectPrintsEveryChangeStaysUpForTheTimeAskedAndStops) {
  login("demo", "demo123");
  ConnectRequest request;
  request.area = "华南";
  request.line = "广州电信02";
  request.mode = "1";
  request.forSeconds = 5;
  std::optional<std::int64_t> upAt;
  auto watch = loop.createTimer([&] {
    if (!upAt && session->vpn->state() == ConnectionState::Up) upAt = loop.ticks();
  });
  watch->setInterval(10);
  watch->setEnabled(true);
  EXPECT_EQ(ConnectToLine(*session, request, err), 0);
  ASSERT_TRUE(upAt);
  const std::int64_t upFor = loop.ticks() - *upAt;

  EXPECT_EQ(
      LinesOf(out.str(), {"status", "connection"}),
      (std::vector<std::string>{"status\t未连接", "connection\tidle", "status\t准备连接......请稍候",
                                "connection\tchecking", "status\t正在建立连接", "connection\tdialling",
                                "status\t连接成功", "connection\tup", "status\t连接已经断开", "connection\tidle"}));
  EXPECT_TRUE(HasLine(out.str(), std::string("balloon\t") + kApplicationTitle + "\t用户名:demo\\n")) << out.str();
  // Five seconds from the link coming up to the stop (as seen every 10 ms here, every 20 ms by the command).
  EXPECT_GE(upFor, 5000);
  EXPECT_LE(upFor, 5000 + 30);
  EXPECT_EQ(err.str(), "");
  EXPECT_FALSE(session->ctx.accelerating);
  EXPECT_EQ(session->vpn->state(), ConnectionState::Idle);
  const auto entry = session->lastWrittenEntry();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->entry.dwVpnStrategy, VS_PptpFirst);
  EXPECT_EQ(entry->entry.szLocalPhoneNumber, "127.0.2.2");
  EXPECT_EQ(entry->userName, "radiusyun04\\demo");
}

TEST_F(LineCommands, SmartConnectDialsTheFastestLineOfTheGamesAreaAndZone) {
  // The demo account's game is in 华东, zone sh: 上海电信01 (22 ms) and 上海电信02 (41 ms) are measured.
  login("demo", "demo123");
  ConnectRequest request;
  request.area = "华南";
  request.smart = true;
  request.forSeconds = 1;
  EXPECT_EQ(ConnectToLine(*session, request, err), 0) << err.str();
  EXPECT_TRUE(HasLine(out.str(), "status\t正在智能选择最优线路......请稍等")) << out.str();
  EXPECT_EQ(session->main->view.linelabel.text, "选择节点：上海电信01 | 延时：19ms");
  EXPECT_EQ(session->lines->selectedArea(), "华东");
  const auto entry = session->lastWrittenEntry();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->entry.szLocalPhoneNumber, "127.0.1.1");
}

TEST_F(LineCommands, ConnectEndsAtOnceWhenTheAttemptEndsOrTheLineIsNotThere) {
  struct Case {
    std::string area, line;
    int rc;
    std::string err;
    std::string printed;  // a line the attempt printed
  };
  const Case cases[] = {
      {"火星", "上海电信01", 2, "dravik-cli: no area \"火星\" in the catalogue\n", ""},
      {"3", "上海电信01", 2, "dravik-cli: no area \"3\" in the catalogue\n", ""},
      {"华东", "火星01", 2, "dravik-cli: no line \"火星01\" in 华东\n", ""},
      // The line query answers a text without credentials: the attempt ends before the dial.
      {"港澳台", "台北01", 1, "", "message\t无法向服务器查询线路信息，请重新尝试连接或稍后再试."},
      // An area by its index, the link up and stopped at once.
      {"2", "香港02", 0, "", "status\t连接成功"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.area + " " + c.line);
    login("demo", "demo123");
    ConnectRequest request;
    request.area = c.area;
    request.line = c.line;
    request.mode = "1";
    request.forSeconds = 0;
    const std::int64_t started = loop.ticks();
    EXPECT_EQ(ConnectToLine(*session, request, err), c.rc);
    EXPECT_EQ(err.str(), c.err);
    if (!c.printed.empty()) {
      EXPECT_TRUE(HasLine(out.str(), c.printed)) << out.str();
    }
    if (c.rc == 2) {
      EXPECT_EQ(out.str(), "");
    }
    EXPECT_LT(loop.ticks() - started, 5000);
    EXPECT_EQ(session->vpn->state(), ConnectionState::Idle);
  }
}

TEST_F(LineCommands, DnsChoiceAndLocalBlockingHoldForThisRunWithoutTouchingTheStoredSettings) {
  login("demo", "demo123");
  ASSERT_EQ(defaultRoutes(), 1);
  ASSERT_EQ(net().dns->readStatic("eth0").value_or(""), "");
  std::string dnsWhileUp = "(not looked at)";
  int defaultRoutesWhileUp = -1;
  std::unique_ptr<Timer> probe = loop.createTimer([&] {
    dnsWhileUp = net().dns->readStatic("eth0").value_or("");
    defaultRoutesWhileUp = defaultRoutes();
    probe->setEnabled(false);
  });
  probe->setInterval(4000);
  probe->setEnabled(true);

  ConnectRequest request;
  request.area = "华东";
  request.line = "上海电信01";
  request.mode = "1";
  request.dns = "2";
  request.blockLocal = true;
  request.forSeconds = 5;
  EXPECT_EQ(ConnectToLine(*session, request, err), 0);

  EXPECT_EQ(dnsWhileUp, "8.8.8.8,8.8.4.4");
  EXPECT_EQ(defaultRoutesWhileUp, 0);
  // After the stop the computer's DNS is back; a blocked local network stays blocked until the next connect
  // without blocking, or the shutdown.
  EXPECT_EQ(net().dns->readStatic("eth0").value_or(""), "");
  EXPECT_EQ(defaultRoutes(), 0);
  session->main->FormClose();
  EXPECT_EQ(defaultRoutes(), 1);
  Registry& registry = *session->runtime->backends().registry;
  for (const char* name : {"selectdnsindex", "selectdnsvalue", "stoplocalcheck"})
    EXPECT_FALSE(registry.valueExists(Hive::CurrentUser, kUserKey, name)) << name;
}

TEST_F(LineCommands, SessionCommandsShowTheEntryTheIdentifierTheButtonAndTheStatusBar) {
  struct Case {
    std::string user, password, mode, area, row;
    std::vector<std::string> entry;
  };
  const std::string options =
      "IpHeaderCompression SwCompression RequireEncryptedPw RequireDataEncryption RequirePAP "
      "Custom PreviewPhoneNumber PreviewUserPw RequireCHAP RequireMsCHAP RequireMsCHAP2";
  const Case cases[] = {
      {"demo",
       "demo123",
       "1",
       "1",
       "1",
       {"entrydevice\tvpn\tWAN 微型端口 (PPTP)", "entrystrategy\t2\tVS_PptpFirst",
        "entryoptions\t0x39341608\t" + options, "entryoptions2\t0x00000000", "entryuser\tradiusyun04\\demo",
        "entryphone\t127.0.2.2"}},
      // Without a game everything goes through the tunnel.
      {"nogame",
       "nogame123",
       "2",
       "0",
       "0",
       {"entrydevice\tvpn\tWAN 微型端口 (L2TP)", "entrystrategy\t3\tVS_L2tpOnly",
        "entryoptions\t0x39341618\tIpHeaderCompression RemoteDefaultGateway SwCompression RequireEncryptedPw "
        "RequireDataEncryption RequirePAP Custom PreviewPhoneNumber PreviewUserPw RequireCHAP RequireMsCHAP "
        "RequireMsCHAP2",
        "entryoptions2\t0x00000000", "entryuser\tnogame", "entryphone\t127.0.1.1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    login(c.user, c.password);
    EXPECT_EQ(run({"entry", "uniqueid"}), "entry\tnone\nuniqueid\t\n");

    const std::string up = run(
        {"area " + c.area, "row " + c.row, "mode " + c.mode, "connect", "wait 5000", "status", "entry", "uniqueid"});
    EXPECT_TRUE(HasLine(up, "panel0\t服务器连接成功")) << up;
    EXPECT_TRUE(HasLine(up, "button\t停止加速")) << up;
    EXPECT_TRUE(HasLine(up, "connection\tup")) << up;
    EXPECT_TRUE(HasLine(up, "entry\t" + session->ctx.dial.rasEntryName)) << up;
    EXPECT_EQ(LinesOf(up, {"entrydevice", "entrystrategy", "entryoptions", "entryoptions2", "entryuser", "entryphone"}),
              c.entry);
    EXPECT_EQ(up.find(c.password), std::string::npos) << "the password is never shown";
    ASSERT_FALSE(session->ctx.dial.uniqueid.empty());
    EXPECT_TRUE(HasLine(up, "uniqueid\t" + session->ctx.dial.uniqueid)) << up;

    const std::string down = run({"disconnect", "status", "echo 下一步 done"});
    EXPECT_TRUE(HasLine(down, "panel0\t连接已断开")) << down;
    EXPECT_TRUE(HasLine(down, "button\t启动加速")) << down;
    EXPECT_TRUE(HasLine(down, "connection\tidle")) << down;
    EXPECT_TRUE(HasLine(down, "下一步 done")) << down;
  }
}

TEST_F(LineCommands, LinesListsEveryLineInCatalogueOrder) {
  login("demo", "demo123");
  std::ostringstream rows;
  EXPECT_TRUE(ListLines(*session, false, rows));
  std::string expected;
  for (const auto& area : data.areas) {
    for (const auto& line : area.lines) {
      if (line.value) continue;  // a line without a value gets no row
      expected += area.name + "\t" + line.name + "\t" + line.address + "\t" + line.load + "\t" + line.mark + "\t" +
                  area.name + "\t" + line.zone + "\tNA\n";
    }
  }
  EXPECT_EQ(rows.str(), expected);
}

}  // namespace
}  // namespace varonel
