/*
 * Keeps one Unix-socket connection to the network helper and turns requests into replies, one at a
 * time. call() connects on demand and reads the helper's greeting itself. It then starts a reader
 * thread that splits incoming newline-ended JSON objects into events and replies. Events go to the
 * event handler; replies are queued under m_mutex for the waiting caller. m_callMutex lets one
 * call run at a time, so replies pair with requests in order. When the helper goes away, the
 * connection is torn down and its problem sentence set and logged, and the next call connects
 * again.
 */
#include "platform/netd/NetdConnection.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/netd/NetdProtocol.h"

namespace varonel {

namespace {

// Bounds the greeting read, each send and each wait for a reply.
constexpr int kReplyTimeoutSeconds = 30;

}  // namespace

NetdConnection::NetdConnection(std::string socketPath, Log& log) : m_path(std::move(socketPath)), m_log(log) {}

NetdConnection::~NetdConnection() {
  // Both locks are taken in call()'s order, so no call can run while the connection is ending.
  std::lock_guard<std::mutex> call(m_callMutex);
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_fd >= 0 && !m_gone) {
    lock.unlock();
    std::string why;
    // Sent without m_mutex, as in call(); the reply is awaited only when the send went through.
    const bool sent = send(nlohmann::json{{"op", "release"}}.dump(), why);
    lock.lock();
    if (sent) replyLocked(lock);
  }
  closeLocked(lock);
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

void NetdConnection::setEventHandler(EventHandler handler) {
  std::lock_guard<std::mutex> lock(m_handlerMutex);
  m_handler = std::move(handler);
}

// m_refused is updated every time, but the sentence is logged only when it changes, so repeated
// failures for the same reason log once.
void NetdConnection::failLocked(std::string sentence, bool refused) {
  m_refused = refused;
  if (sentence == m_problem) return;
  m_problem = std::move(sentence);
  m_log.write(m_problem);
}

// Ends the connection: the reader sees its end and is joined outside the lock, which it takes itself.
void NetdConnection::closeLocked(std::unique_lock<std::mutex>& lock) {
  // shutdown makes the reader's blocked recv return, so it ends and can be joined. m_mutex is
  // dropped for the join because the reader takes it to report the end.
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
  if (m_reader.joinable()) {
    lock.unlock();
    m_reader.join();
    lock.lock();
  }
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  // Clearing the end flag, its reason, queued replies and the buffer leaves the object ready for a
  // fresh connectLocked().
  m_gone = false;
  m_goneWhy.clear();
  m_replies.clear();
  m_buffer.clear();
}

bool NetdConnection::connectLocked() {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path needs room for the terminating zero, so a path as long as sun_path is refused.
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
  // These timeouts bound the greeting read and the sends; only the receive timeout is lifted after
  // the greeting.
  timeval timeout{kReplyTimeoutSeconds, 0};
  ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  auto drop = [&](std::string sentence, bool refused) {
    ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
    failLocked(std::move(sentence), refused);
    return false;
  };
  if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int e = errno;
    // EACCES and EPERM mean the socket's permissions keep this user out, as the refusal sentence
    // explains; any other error reads as a helper not running.
    return drop(
        e == EACCES || e == EPERM ? RefusedText(m_path, std::strerror(e)) : NotRunningText(m_path, std::strerror(e)),
        e == EACCES || e == EPERM);
  }
  // The helper greets a client it lets in, and tells one it does not why.
  const auto greeting = readLineLocked();
  // A missing greeting takes the reason readLineLocked left in m_goneWhy.
  if (!greeting) return drop(NotRunningText(m_path, m_goneWhy), false);
  if (greeting->contains("error")) {
    const auto& why = greeting->at("error");
    return drop(RefusedText(m_path, why.is_string() ? why.get<std::string>() : "refused"), true);
  }
  if (greeting->contains("dns") && greeting->at("dns").is_string())
    m_helperDns = greeting->at("dns").get<std::string>();
  // A good greeting clears any earlier problem and refusal.
  m_problem.clear();
  m_refused = false;
  // From here on the reader takes every line: it waits as long as the connection lasts.
  timeval forever{0, 0};
  ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &forever, sizeof forever);
  m_gone = false;
  // Bytes already read past the greeting move into the reader's own buffer, so a line that arrived
  // with the greeting is not lost.
  m_reader = std::thread([this, fd = m_fd, rest = std::move(m_buffer)]() mutable { readerLoop(fd, std::move(rest)); });
  m_buffer.clear();
  return true;
}

// Reads one line straight from the socket; used for the greeting, before the reader runs.
std::optional<nlohmann::json> NetdConnection::readLineLocked() {
  char buf[4096];
  while (true) {
    // A line already in m_buffer is served before the socket is read again.
    const std::size_t end = m_buffer.find('\n');
    if (end != std::string::npos) {
      auto line = nlohmann::json::parse(m_buffer.substr(0, end), nullptr, false);
      m_buffer.erase(0, end + 1);
      if (line.is_object()) return line;
      m_goneWhy = "a reply that is not a JSON object";
      return std::nullopt;
    }
    // More than kMaxReplyBytes with no newline ends the read rather than letting the buffer grow
    // without bound.
    if (m_buffer.size() > netd::kMaxReplyBytes) {
      m_goneWhy = "a reply too long";
      return std::nullopt;
    }
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // EAGAIN or EWOULDBLOCK here means the receive timeout ran out.
      m_goneWhy = n == 0 ? "the helper closed the connection"
                  : errno == EAGAIN || errno == EWOULDBLOCK
                      ? "no greeting in " + std::to_string(kReplyTimeoutSeconds) + " s"
                      : std::string(std::strerror(errno));
      return std::nullopt;
    }
    m_buffer.append(buf, static_cast<std::size_t>(n));
  }
}

void NetdConnection::readerLoop(int fd, std::string buffer) {
  std::vector<char> chunk(65536);
  // scanned is how far the buffer has been searched for a newline, so after a recv only the new
  // bytes are searched; it resets when a line is taken off.
  std::size_t scanned = 0;
  auto gone = [&](std::string why) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gone = true;
    m_goneWhy = std::move(why);
    m_replied.notify_all();
  };
  while (true) {
    std::size_t end;
    while ((end = buffer.find('\n', scanned)) != std::string::npos) {
      auto line = nlohmann::json::parse(std::string_view(buffer).substr(0, end), nullptr, false);
      buffer.erase(0, end + 1);
      scanned = 0;
      // A line that is not an object ends the connection; gone() wakes every waiting caller so
      // none waits out its timeout.
      if (!line.is_object()) return gone("a reply that is not a JSON object");
      // A line whose only member is event is an event, not a reply. The handler is copied under
      // m_handlerMutex and called with no lock held.
      if (line.size() == 1 && line.contains("event")) {
        EventHandler handler;
        {
          std::lock_guard<std::mutex> lock(m_handlerMutex);
          handler = m_handler;
        }
        if (handler) handler(line.at("event"));
        continue;
      }
      std::lock_guard<std::mutex> lock(m_mutex);
      m_replies.push_back(std::move(line));
      m_replied.notify_all();
    }
    scanned = buffer.size();
    if (buffer.size() > netd::kMaxReplyBytes) return gone("a reply too long");
    const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return gone(n == 0 ? "the helper closed the connection" : std::strerror(errno));
    buffer.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

bool NetdConnection::send(const std::string& line, std::string& why) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::send(m_fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = std::string("sending: ") + std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Waits up to kReplyTimeoutSeconds for a queued reply or the reader's end. A timeout marks the
// connection gone, so call() tears it down. A reader that ended with nothing queued gives nullopt,
// with its reason in m_goneWhy.
std::optional<nlohmann::json> NetdConnection::replyLocked(std::unique_lock<std::mutex>& lock) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kReplyTimeoutSeconds);
  if (!m_replied.wait_until(lock, until, [&] { return !m_replies.empty() || m_gone; })) {
    m_gone = true;
    m_goneWhy = "no reply in " + std::to_string(kReplyTimeoutSeconds) + " s";
    return std::nullopt;
  }
  if (m_replies.empty()) return std::nullopt;
  auto reply = std::move(m_replies.front());
  m_replies.pop_front();
  return reply;
}

std::optional<nlohmann::json> NetdConnection::call(const nlohmann::json& request) {
  std::lock_guard<std::mutex> call(m_callMutex);
  std::unique_lock<std::mutex> lock(m_mutex);
  // Compact text; invalid UTF-8 in strings is replaced rather than thrown on.
  const std::string line = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // A helper that went away (restarted, say) is connected to again, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A connection the reader saw end is closed first, so this attempt connects anew.
    if (m_fd >= 0 && m_gone) closeLocked(lock);
    // A failure on a connection this attempt made ends the call. One that was already open may
    // have been dropped by the helper meanwhile, so it gets a second attempt on a new connection.
    // After a helper restart, the first send or wait fails, and the second attempt reconnects and
    // resends.
    const bool fresh = m_fd < 0;
    if (fresh && !connectLocked()) return std::nullopt;
    // The request is sent without the lock: the reader may need it to hand over what it reads meanwhile.
    lock.unlock();
    std::string sendWhy;
    const bool sent = send(line, sendWhy);
    lock.lock();
    std::optional<nlohmann::json> reply = sent ? replyLocked(lock) : std::nullopt;
    if (reply) return reply;
    // When the request went out, the reason is the reader's end or the timeout; otherwise it is
    // the send error.
    const std::string why = sent ? m_goneWhy : sendWhy;
    closeLocked(lock);
    failLocked(NotRunningText(m_path, why), false);
    if (fresh) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace varonel
