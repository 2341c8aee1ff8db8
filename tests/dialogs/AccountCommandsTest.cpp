// The console's account commands against the development service over loopback HTTP: standard input and output on
// pipes, the command on a thread of its own, the way a user's script runs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <sstream>
#include <streambuf>
#include <thread>

#include "cli/AccountCommands.h"
#include "devservice/DevService.h"

namespace varonel {
namespace {

// An output stream onto a descriptor, unbuffered: what the command prints is in the pipe at once.
class FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd) : m_fd(fd) {}

 protected:
  // Reached for single characters because the buffer has no put area; eof is a flush request and
  // is answered with 0, which the stream takes as success.
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    const char ch = static_cast<char>(c);
    return ::write(m_fd, &ch, 1) == 1 ? c : traits_type::eof();
  }
  // write may take fewer bytes than asked, so it loops; on an error or a zero write it returns the
  // count so far, which the stream treats as a failed write.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      const ssize_t w = ::write(m_fd, s + done, static_cast<std::size_t>(n - done));
      if (w <= 0) break;
      done += w;
    }
    return done;
  }

 private:
  int m_fd;
};

// One run of a command: its input and output on pipes, its error text kept.
class CommandRun {
 public:
  // If either pipe fails, no thread starts, the descriptors stay -1 and finish() returns -1. The
  // thread copies options and args rather than holding the caller's references.
  CommandRun(const std::vector<std::string>& options, const std::vector<std::string>& args) {
    if (::pipe2(m_in, O_CLOEXEC) != 0 || ::pipe2(m_out, O_CLOEXEC) != 0) return;
    m_thread = std::thread([this, options, args] {
      FdBuf buf(m_out[1]);
      std::ostream out(&buf);
      const FrontOptions parsed = ParseFrontOptions(options);
      // Closing the write end after the command returns is what lets readSome see the end of
      // output, which ends finish()'s drain loop.
      m_rc = RunAccountCommand(parsed, args, m_in[0], out, m_err);
      ::close(m_out[1]);
    });
  }
  // m_out[1] is not in the list because the command's thread closes it.
  ~CommandRun() {
    finish();
    for (int fd : {m_in[0], m_in[1], m_out[0]})
      if (fd >= 0) ::close(fd);
  }
  void write(const std::string& text) {
    // A single write call; anything short of the whole text counts as a test failure.
    if (::write(m_in[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) ADD_FAILURE() << "write";
  }
  // Reads the output until it holds text (true), or ends or 20 s pass (false).
  bool waitFor(const std::string& text) {
    // 200 rounds of 100 ms make the 20 s limit; a poll that times out still uses up a round, while
    // the end of output stops the loop at once.
    for (int round = 0; round < 200 && m_printed.find(text) == std::string::npos; ++round) {
      if (!readSome(100)) break;
    }
    return m_printed.find(text) != std::string::npos;
  }
  // Ends the input, waits for the command and returns its exit code.
  int finish() {
    // Closing stdin gives the command end of input, so a command still reading lines does not wait
    // forever.
    if (m_in[1] >= 0) {
      ::close(m_in[1]);
      m_in[1] = -1;
    }
    if (m_thread.joinable()) {
      // Drains the output before joining, because a command blocked on writing to a full pipe
      // would never return. A second call finds no input and no thread and only returns the saved
      // code.
      while (readSome(100)) {
      }
      m_thread.join();
    }
    return m_rc;
  }
  const std::string& out() const { return m_printed; }
  std::string err() const { return m_err.str(); }

 private:
  // false once the output has ended.
  bool readSome(int waitMs) {
    pollfd p{m_out[0], POLLIN, 0};
    // A timeout or a poll error does not mean the output ended, so the caller keeps polling.
    if (::poll(&p, 1, waitMs) <= 0) return true;
    char buf[4096];
    const ssize_t n = ::read(m_out[0], buf, sizeof buf);
    // Zero means every writer has closed the pipe.
    if (n <= 0) return false;
    m_printed.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int m_in[2] = {-1, -1};
  int m_out[2] = {-1, -1};
  std::thread m_thread;
  // Stays -1 when the command never ran.
  int m_rc = -1;
  std::string m_printed;
  std::ostringstream m_err;
};

// The captcha of the banner's middle line "| a 7 K |".
std::string CaptchaOf(const std::string& printed) {
  // The first "\n| " is the banner's middle line, because the line before it is the top border
  // made of '+' and '-'.
  const auto bar = printed.find("\n| ");
  if (bar == std::string::npos) return {};
  const auto end = printed.find(" |\n", bar);
  std::string captcha;
  // The characters sit in every second column after "| ": in "\n| a 7 K |\n" they are at 3, 5 and
  // 7 from the newline, and the closing " |" at 8 stops the loop, which gives "a7K".
  for (std::size_t i = bar + 3; i < end; i += 2)
    captcha += printed[i];
  return captcha;
}

class AccountCommands : public ::testing::Test {
 protected:
  DemoData data = DemoData::fromFile(VARONEL_DEMO_DATA);
  DevService service{data};

  // The service must be listening before options() asks it for its host addresses.
  void SetUp() override { service.start(); }
  std::vector<std::string> options() const {
    const HostConfig hosts = service.hostConfig();
    // Points the console at the service's own hosts, on the sim platform.
    return {"--platform", "sim", "--seed-host", hosts.seedHost, "--password-host", hosts.passwordHost};
  }
  // register, answering the captcha as answer(captcha) says.
  int registerUser(const std::string& user, const std::string& password,
                   const std::function<std::string(const std::string&)>& answer, std::string& out) {
    CommandRun run(options(), {"register", "--user", user, "--password-stdin", "--mobile", "13800000000"});
    run.write(password + "\n");
    // " |\n+" appears only after the whole middle line and the start of the bottom border, so the
    // captcha is complete before it is read.
    EXPECT_TRUE(run.waitFor(" |\n+")) << run.out() << run.err();
    run.write(answer(CaptchaOf(run.out())) + "\n");
    const int rc = run.finish();
    out = run.out();
    return rc;
  }
  int passwd(const std::string& user, const std::string& lines, std::string& out) {
    CommandRun run(options(), {"passwd", "--user", user});
    // All lines are written before stdin is closed; passwd reads the old password, the new one and
    // its confirmation in that order.
    run.write(lines);
    const int rc = run.finish();
    out = run.out();
    return rc;
  }
};

TEST_F(AccountCommands, RegisterWithTheCaptchaThenChangeThePassword) {
  std::string out;
  // Answering in upper case shows that the captcha check ignores case.
  const auto upper = [](std::string c) {
    for (char& ch : c)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return c;
  };
  ASSERT_EQ(registerUser("newbie7", "secret12", upper, out), 0) << out;
  EXPECT_EQ(out.substr(0, out.find('\n')), "验证码:");
  EXPECT_NE(out.find("\nmessage\t注册成功\n"), std::string::npos) << out;

  EXPECT_EQ(passwd("newbie7", "sehgqj49\nkzcpckq6\njacgsmw2\n", out), 0) << out;
  EXPECT_EQ(out, "message\t修改成功\n");
  // the old password is gone
  EXPECT_EQ(passwd("newbie7", "sefail90\nbxogvdz5\nsoaavog3\n", out), 1);
  EXPECT_EQ(out, "message\t用户名或密码不对，请核对后再试\n");
}

TEST_F(AccountCommands, RefusalsExitWithOne) {
  std::string out;
  EXPECT_EQ(registerUser(
                "newbie8", "secret12", [](const std::string&) { return "wrong"; }, out),
            1);
  EXPECT_NE(out.find("\nmessage\t验证码不对，请核对后再操作\n"), std::string::npos) << out;
  EXPECT_EQ(registerUser(
                "demo", "secret12", [](const std::string& c) { return c; }, out),
            1);
  EXPECT_NE(out.find("\nmessage\t用户名已经存在，请重新输入用户名\n"), std::string::npos) << out;
  EXPECT_EQ(registerUser(
                "new_bie", "secret12", [](const std::string& c) { return c; }, out),
            1);
  EXPECT_NE(out.find("\nmessage\t用户名只能为字母和数字或两者的组合\n"), std::string::npos) << out;

  // The confirmation differs only by a trailing space, which counts as a difference.
  EXPECT_EQ(passwd("demo", "demo123\nnewpass1\nnewpass1 \n", out), 1);
  EXPECT_EQ(out, "message\t输入的二次密码不一致\n");
  EXPECT_EQ(passwd("demo", "demo123\n12345\n12345\n", out), 1);
  EXPECT_EQ(out, "message\t新密码至少6位\n");
  // With no input at all, the old password is read as empty.
  EXPECT_EQ(passwd("demo", "", out), 1);
  EXPECT_EQ(out, "message\t旧密码不能为空\n");
}

TEST_F(AccountCommands, WrongArguments) {
  struct Case {
    std::vector<std::string> args;
    int rc;
    std::string err;
  };
  // Usage errors exit with 2 and print only to the error stream. login is not handled here and
  // returns -1 without printing anything.
  const Case cases[] = {
      {{"register", "--user", "x"},
       2,
       "dravik-cli: register needs --user NAME and --password-stdin (the password is never taken from the command "
       "line)\n"},
      {{"passwd"}, 2, "dravik-cli: passwd needs --user NAME (the passwords are read from standard input)\n"},
      {{"passwd", "--user", "demo", "--password-stdin"}, 2, "dravik-cli: passwd does not take \"--password-stdin\"\n"},
      {{"register", "--user", "x", "--password-stdin", "--mobile"},
       2,
       "dravik-cli: register does not take \"--mobile\"\n"},
      {{"login"}, -1, ""},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    // Descriptor -1 as stdin: none of these cases gets as far as reading input.
    EXPECT_EQ(RunAccountCommand(ParseFrontOptions(options()), c.args, -1, out, err), c.rc);
    EXPECT_EQ(err.str(), c.err);
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace varonel
