#include "platform/netd/NetdConnection.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/netd/NetdProtocol.h"

namespace varonel {

namespace {

constexpr int kReplyTimeoutSeconds = 30;

}  // namespace

NetdConnection::NetdConnection(std::string socketPath, Log& log) : m_path(std::move(socketPath)), m_log(log) {}

NetdConnection::~NetdConnection() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_fd >= 0) exchangeLocked(nlohmann::json{{"op", "release"}}.dump());
  closeLocked();
}

std::string NetdConnection::NotRunningText(const std::string& path, const std::string& why) {
  return "the network helper dravik-netd is not running (" + path + ": " + why +
         "): start it with systemctl start dravik-netd.socket";
}

std::string NetdConnection::RefusedText(const std::string& path, const std::string& why) {
  return "the network helper dravik-netd does not let this user in (" + path + ": " + why +
         "): add the user to the group dravik (usermod -aG dravik USER) and log in again";
}

std::string NetdConnection::problem() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_problem;
}

std::string NetdConnection::helperDns() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_helperDns;
}

bool NetdConnection::refused() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_refused;
}

void NetdConnection::failLocked(std::string sentence, bool refused) {
  closeLocked();
  m_refused = refused;
  if (sentence == m_problem) return;
  m_problem = std::move(sentence);
  m_log.write(m_problem);
}

void NetdConnection::closeLocked() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_buffer.clear();
}

bool NetdConnection::connectLocked() {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (m_path.empty() || m_path.size() >= sizeof addr.sun_path) {
    failLocked(NotRunningText(m_path, "not a usable socket path"), false);
    return false;
  }
  std::memcpy(addr.sun_path, m_path.c_str(), m_path.size() + 1);
  m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) {
    failLocked(NotRunningText(m_path, std::strerror(errno)), false);
    return false;
  }
  timeval timeout{kReplyTimeoutSeconds, 0};
  ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int e = errno;
    failLocked(
        e == EACCES || e == EPERM ? RefusedText(m_path, std::strerror(e)) : NotRunningText(m_path, std::strerror(e)),
        e == EACCES || e == EPERM);
    return false;
  }
  // The helper greets a client it lets in, and tells one it does not why.
  const auto greeting = exchangeLocked("");
  if (!greeting) return false;
  if (greeting->contains("error")) {
    const auto& why = greeting->at("error");
    failLocked(RefusedText(m_path, why.is_string() ? why.get<std::string>() : "refused"), true);
    return false;
  }
  if (greeting->contains("dns") && greeting->at("dns").is_string())
    m_helperDns = greeting->at("dns").get<std::string>();
  m_problem.clear();
  m_refused = false;
  return true;
}

std::optional<nlohmann::json> NetdConnection::exchangeLocked(const std::string& line) {
  if (!line.empty()) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::send(m_fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failLocked(NotRunningText(m_path, std::string("sending: ") + std::strerror(errno)), false);
        return std::nullopt;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  char buf[65536];
  std::size_t scanned = 0;
  while (true) {
    const std::size_t end = m_buffer.find('\n', scanned);
    if (end != std::string::npos) {
      auto reply = nlohmann::json::parse(m_buffer.substr(0, end), nullptr, false);
      m_buffer.erase(0, end + 1);
      if (!reply.is_object()) {
        failLocked(NotRunningText(m_path, "a reply that is not a JSON object"), false);
        return std::nullopt;
      }
      return reply;
    }
    scanned = m_buffer.size();
    if (m_buffer.size() > netd::kMaxReplyBytes) {
      failLocked(NotRunningText(m_path, "a reply too long"), false);
      return std::nullopt;
    }
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = n == 0 ? "the helper closed the connection" : std::strerror(errno);
      failLocked(NotRunningText(m_path, why), false);
      return std::nullopt;
    }
    m_buffer.append(buf, static_cast<std::size_t>(n));
  }
}

std::optional<nlohmann::json> NetdConnection::call(const nlohmann::json& request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A helper that went away (restarted, say) is connected to again, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool fresh = m_fd < 0;
    if (fresh && !connectLocked()) return std::nullopt;
    if (auto reply = exchangeLocked(request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
      return reply;
    }
    if (fresh) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace varonel
