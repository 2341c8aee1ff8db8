// The console's loop waiting on standard input and the signal descriptor together.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/SystemEventLoop.h"
#include "cli/LineReader.h"
#include "platform/linux/SignalWatcher.h"
#include "tests/support/TestNamespace.h"

namespace varonel {
namespace {

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    closeWrite();
    if (read >= 0) ::close(read);
  }
  void send(const std::string& text) const {
    EXPECT_EQ(::write(write, text.data(), text.size()), ssize_t(text.size()));
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

TEST(SystemEventLoopWatch, LinesAreHandledInOrderAndAHandlerThatWaitsIsNotEnteredAgain) {
  SystemEventLoop loop;
  Pipe input;
  LineReader reader(input.read);
  std::vector<std::string> seen;
  int depth = 0, deepest = 0, timerTicks = 0;
  std::unique_ptr<SystemEventLoop::Watch> watch;
  watch = loop.watchReadable(input.read, [&] {
    deepest = std::max(deepest, ++depth);
    reader.fill();
    while (auto line = reader.next()) {
      seen.push_back(*line);
      // The first command waits; the next one arrives meanwhile and is read after it.
      if (*line == "wait") {
        input.send("second\n");
        loop.pumpFor(30);
      }
    }
    if (reader.ended()) {
      watch.reset();
      loop.quit();
    } else if (seen.size() == 2) {
      input.closeWrite();
    }
    --depth;
  });
  // A timer keeps running while the loop waits for input.
  auto timer = loop.createTimer([&] { ++timerTicks; });
  timer->setInterval(5);
  timer->setEnabled(true);
  input.send("wait\n");
  loop.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"wait", "second"}));
  EXPECT_EQ(deepest, 1);
  EXPECT_GT(timerTicks, 0);
  EXPECT_TRUE(reader.finished());
}

TEST(SystemEventLoopWatch, ALineWithoutItsLineBreakCountsAtTheEndAndCarriageReturnsAreDropped) {
  Pipe input;
  input.send("one\r\ntwo\n\nlast");
  input.closeWrite();
  LineReader reader(input.read);
  std::vector<std::string> lines;
  while (auto line = reader.readLine())
    lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last"}));
  EXPECT_TRUE(reader.finished());
}

// Signals are blocked by the watcher, so each case runs in a child process of its own.
TEST(SignalWatcher, EachSignalReachesTheLoopThroughTheDescriptor) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const std::string got = test::InChild([sig] {
      SignalWatcher signals;
      SystemEventLoop loop;
      std::string names;
      auto watch = loop.watchReadable(signals.fd(), [&] {
        while (const int s = signals.take())
          names += SignalWatcher::Name(s);
        loop.quit();
      });
      loop.post([sig] { ::kill(::getpid(), sig); });
      loop.run();
      return names;
    });
    EXPECT_EQ(got, SignalWatcher::Name(sig));
  }
}

TEST(SignalWatcher, TheThreadOfItsOwnCallsBackForTheDesktopFront) {
  const std::string got = test::InChild([] {
    SystemEventLoop loop;
    int received = 0;
    SignalWatcher signals([&](int s) {
      loop.post([&, s] {
        received = s;
        loop.quit();
      });
    });
    ::kill(::getpid(), SIGHUP);
    loop.run();
    return std::string(SignalWatcher::Name(received));
  });
  EXPECT_EQ(got, "SIGHUP");
}

}  // namespace
}  // namespace varonel
