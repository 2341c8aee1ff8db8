// dravik-cli buy as a script runs it: the program as built, with the payment library next to it, against the
// development service over loopback HTTP. The test plays the phone: it opens the URL the QR code says.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/api/CurlHttpClient.h"
#include "devservice/DevService.h"

extern char** environ;

namespace varonel {
namespace {

// The program on pipes: standard input written by the test, standard output read, standard error kept.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<char*> argv;
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
  ~Program() {
    if (m_pid > 0 && !m_exited) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_in >= 0) ::close(m_in);
    if (m_out >= 0) ::close(m_out);
  }
  void write(const std::string& text) {
    if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ADD_FAILURE() << "write";
  }
  // Reads the output until it holds text (true), or ends or 30 s pass (false).
  bool waitFor(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_printed.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      if (!readSome(100)) break;
    }
    return m_printed.find(text) != std::string::npos;
  }
  // Reads the output to its end and returns the exit code (-1 when the program did not end by itself).
  int finish() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end && readSome(100)) {
    }
    int status = 0;
    if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid) return -1;
    m_exited = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& out() const { return m_printed; }
  // The value of the last "key<TAB>value" line.
  std::string value(const std::string& key) const {
    auto at = m_printed.rfind("\n" + key + "\t");
    at = at == std::string::npos ? (m_printed.rfind(key + "\t", 0) == 0 ? 0 : at) : at + 1;
    if (at == std::string::npos) return {};
    const auto from = at + key.size() + 1;
    return m_printed.substr(from, m_printed.find('\n', from) - from);
  }

 private:
  bool readSome(int waitMs) {
    pollfd p{m_out, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return true;
    char buf[4096];
    const ssize_t n = ::read(m_out, buf, sizeof buf);
    if (n <= 0) return false;
    m_printed.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t m_pid = -1;
  bool m_exited = false;
  int m_in = -1, m_out = -1;
  std::string m_printed;
};

class BuyCommand : public ::testing::Test {
 protected:
  DemoData data = DemoData::fromFile(VARONEL_DEMO_DATA);
  DevService service{data};
  std::string stateDir;

  void SetUp() override {
    service.start();
    char dir[] = "/tmp/varonel-buy-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    stateDir = dir;
  }
  void TearDown() override {
    service.stop();
    std::system(("rm -rf '" + stateDir + "'").c_str());
  }
  std::vector<std::string> command(const std::string& package) const {
    const std::string host = service.hostConfig().seedHost;
    return {DRAVIK_CLI_PATH, "--platform", "sim", "--state-dir", stateDir,  "--seed-host",      host,
            "--pay-host",    host,         "buy", "--user",      "expired", "--password-stdin", "--package",
            package};
  }
};

TEST_F(BuyCommand, PrintsTheQrAndThePaymentUrlThenWaitsForThePayment) {
  Program cli(command("2"));
  cli.write("expired123\n");
  ASSERT_TRUE(cli.waitFor("paystatus\t")) << cli.out();
  EXPECT_EQ(cli.value("package"), "体验卡 3天\t需支付金额: 9.99");
  const std::string url = cli.value("payurl");
  ASSERT_EQ(url.rfind("http://" + service.hostConfig().seedHost + "/pay/qr.php?token=", 0), 0u) << cli.out();
  EXPECT_NE(cli.out().find("█"), std::string::npos);  // the code in half blocks
  EXPECT_EQ(cli.value("paystatus"), "请使用微信或支付宝扫码支付");
  EXPECT_EQ(cli.out().find("payment\t"), std::string::npos);
  CurlHttpClient http;
  EXPECT_NE(http.getText(url).find("支付成功"), std::string::npos);
  ASSERT_TRUE(cli.waitFor("payment\t")) << cli.out();
  EXPECT_EQ(cli.value("payment"), "支付成功");
  EXPECT_EQ(cli.finish(), 0) << cli.out();
}

TEST_F(BuyCommand, AFailureMessageEndsItAboveZero) {
  Program cli(command("7"));  // the demo sells three packages
  cli.write("expired123\n");
  EXPECT_EQ(cli.finish(), 1) << cli.out();
  EXPECT_EQ(cli.value("packages"), "3");
  EXPECT_EQ(cli.value("message"), "套餐信息出错，请稍后再试");  // after the login's own message for the account
  EXPECT_EQ(cli.out().find("payurl\t"), std::string::npos);
}

TEST_F(BuyCommand, WrongArguments) {
  Program cli({DRAVIK_CLI_PATH, "buy", "--user", "expired", "--password-stdin", "--package", "x"});
  EXPECT_EQ(cli.finish(), 2);
  EXPECT_NE(cli.out().find("--package takes the index of a package, from 0, not \"x\""), std::string::npos);
}

}  // namespace
}  // namespace varonel
