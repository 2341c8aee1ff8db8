// The client's dialler through the helper's socket, against a scripted helper: the notifications it pushes reach
// the dial's notifier, also one that comes before the dial's own reply, and a helper that goes away is one sentence.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/netd/NetdRas.h"
#include "tests/netcfg/TempDir.h"

namespace varonel {
namespace {

// Listens at path, greets one client and answers each request line with the lines script gives for it.
class ScriptedHelper {
 public:
  using Script = std::function<std::vector<std::string>(const std::string& request)>;
  ScriptedHelper(const std::string& path, Script script) : m_script(std::move(script)) {
    m_listen = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 1) != 0) return;
    m_thread = std::thread([this] { serve(); });
  }
  ~ScriptedHelper() {
    ::shutdown(m_listen, SHUT_RDWR);
    if (m_client >= 0) ::shutdown(m_client, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listen);
    if (m_client >= 0) ::close(m_client);
  }
  // Closes the client's connection and goes, as a helper that stopped would.
  void stop(const std::string& path) {
    ::shutdown(m_client, SHUT_RDWR);
    ::unlink(path.c_str());
  }

 private:
  void send(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] auto n = ::write(m_client, text.data(), text.size());
  }
  void serve() {
    m_client = ::accept(m_listen, nullptr, nullptr);
    if (m_client < 0) return;
    send(R"({"code":0,"dns":"sim"})");
    std::string buffer;
    char chunk[4096];
    for (ssize_t n; (n = ::read(m_client, chunk, sizeof chunk)) > 0;) {
      buffer.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
        const std::string request = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        for (const auto& line : m_script(request))
          send(line);
      }
    }
  }
  Script m_script;
  int m_listen = -1, m_client = -1;
  std::thread m_thread;
};

struct Events {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<RasDialEvent> seen;
  RasNotifier notifier() {
    return [this](const RasDialEvent& e) {
      std::lock_guard<std::mutex> lock(mutex);
      seen.push_back(e);
      changed.notify_all();
    };
  }
  bool waitFor(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return seen.size() >= n; });
  }
};

TEST(NetdRasClientTest, PushedProgressReachesTheDialsNotifierEvenBeforeItsReply) {
  test::TempDir dir;
  const std::string path = dir.path + "/netd.sock";
  ScriptedHelper helper(path, [](const std::string& request) -> std::vector<std::string> {
    if (request.find(R"("op":"ras.dial")") != std::string::npos) {
      // The dial's first progress is written before its reply, as a backend thread may be quicker than the answer.
      return {R"({"event":{"handle":7,"state":0,"dwError":0}})", R"({"code":0,"handle":7})"};
    }
    if (request.find(R"("op":"ras.status")") != std::string::npos) {
      return {R"({"event":{"handle":7,"state":8192,"dwError":0}})",
              R"({"code":0,"state":8192,"dwError":0,"deviceType":"vpn","deviceName":"ppp0","phone":"127.0.0.2"})"};
    }
    if (request.find(R"("op":"ras.projection")") != std::string::npos) return {R"({"code":0,"dwError":0})"};
    return {R"({"code":0})"};
  });
  MemoryLog log;
  auto connection = std::make_shared<NetdConnection>(path, log);
  NetdRas ras(connection);
  Events events;
  RasHandle handle = 0;
  ASSERT_EQ(ras.dial({"varonel", "", "demo", "pw", ""}, events.notifier(), handle), 0u);
  EXPECT_EQ(handle, 7u);
  RasConnStatus status;
  ASSERT_EQ(ras.getConnectStatus(7, status), 0u);
  EXPECT_EQ(status.rasconnstate, RASCS_Connected);
  EXPECT_EQ(status.szDeviceName, "ppp0");
  ASSERT_TRUE(events.waitFor(2));
  EXPECT_EQ(events.seen, (std::vector<RasDialEvent>{{7, RASCS_OpenPort, 0}, {7, RASCS_Connected, 0}}));
  // A reply that lacks members of its record is no record.
  RasPppIp projection;
  EXPECT_EQ(ras.getProjection(7, projection), RasError::DeviceNotAvailable);

  helper.stop(path);
  EXPECT_EQ(ras.hangUp(7), RasError::DeviceNotAvailable);
  EXPECT_EQ(connection->problem(),
            "the network helper dravik-netd is not running (" + path +
                ": No such file or directory): start it with systemctl start dravik-netd.socket");
}

}  // namespace
}  // namespace varonel
