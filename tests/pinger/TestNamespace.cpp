#include "tests/pinger/TestNamespace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace varonel {

namespace {

bool runQuiet(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TestNamespace::TestNamespace() {
  static std::atomic<int> counter{0};
  m_name = "varonel-ping-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  if (!runQuiet("ip netns add " + m_name)) return;
  m_ok = runQuiet("ip netns exec " + m_name + " ip link set lo up");
}

TestNamespace::~TestNamespace() {
  runQuiet("ip netns delete " + m_name);
}

bool TestNamespace::sysctl(const std::string& key, const std::string& value) const {
  return runQuiet("ip netns exec " + m_name + " sysctl -qw '" + key + "=" + value + "'");
}

void TestNamespace::run(const std::function<void()>& fn) const {
  std::thread thread([&] {
    int fd = ::open(("/run/netns/" + m_name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << "cannot open namespace " << m_name;
    int entered = ::setns(fd, CLONE_NEWNET);
    ::close(fd);
    ASSERT_EQ(entered, 0) << "cannot enter namespace " << m_name;
    fn();
  });
  thread.join();
}

}  // namespace varonel
