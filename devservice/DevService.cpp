#include "devservice/DevService.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "client/api/CodePage.h"
#include "devservice/ServiceRoutes.h"

namespace varonel {
namespace {

// Headers that the HTTP library adds to a request on its own.
bool libraryHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

bool isLoopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "localhost";
}

}  // namespace

struct DevService::Impl {
  DevServiceOptions options;
  CodePage codePage;
  mutable std::mutex mutex;  // guards state and log
  ServiceState state;
  std::vector<ReceivedRequest> log;
  httplib::Server main, backup;
  std::thread mainThread, backupThread;
  int port = 0, backupPort = 0;
  bool running = false;

  Impl(DemoData data, DevServiceOptions o) : options(std::move(o)), codePage(options.codePage), state(std::move(data)) {
    if (!options.clockMs) {
      options.clockMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
      };
    }
  }

  std::string self() const { return options.bind + ":" + std::to_string(port); }
  std::string backupSelf() const { return options.bind + ":" + std::to_string(backupPort); }

  void serve(DevService& owner, httplib::Server& server) {
    // One handler for every method and path: the service does its own routing and checking.
    const auto handler = [&owner](const httplib::Request& req, httplib::Response& res) {
      ReceivedRequest r;
      r.port = req.local_port;
      r.remoteAddr = req.remote_addr;
      r.method = req.method;
      r.version = req.version;
      r.target = req.target;
      const auto q = req.target.find('?');
      r.path = req.target.substr(0, q);
      r.query = q == std::string::npos ? "" : req.target.substr(q + 1);
      for (const auto& [name, value] : req.headers) {
        if (!libraryHeader(name)) r.headers.emplace_back(name, value);
      }
      r.body = req.body;
      const Reply reply = owner.answer(std::move(r));
      res.status = reply.status;
      const bool text = !reply.bytes;
      const std::string body = text ? owner.m_impl->codePage.encode(reply.body) : reply.body;
      res.set_content(body,
                      text ? reply.contentType + "; charset=" + owner.m_impl->codePage.name() : reply.contentType);
    };
    const std::string all = ".*";
    server.Get(all, handler);
    server.Post(all, handler);
    server.Put(all, handler);
    server.Delete(all, handler);
    server.Options(all, handler);
    server.Patch(all, handler);
  }
};

DevService::DevService(DemoData data, DevServiceOptions options)
    : m_impl(std::make_unique<Impl>(std::move(data), std::move(options))) {}

DevService::~DevService() {
  stop();
}

void DevService::start() {
  Impl& d = *m_impl;
  if (d.running) return;
  if (!isLoopback(d.options.bind)) {
    throw std::runtime_error("the development service binds only to loopback addresses, not " + d.options.bind);
  }
  d.serve(*this, d.main);
  d.serve(*this, d.backup);
  auto bindTo = [&](httplib::Server& server, int wanted) {
    if (wanted == 0) {
      const int port = server.bind_to_any_port(d.options.bind);
      if (port <= 0) throw std::runtime_error("cannot bind an ephemeral port on " + d.options.bind);
      return port;
    }
    if (!server.bind_to_port(d.options.bind.c_str(), wanted)) {
      throw std::runtime_error("cannot bind " + d.options.bind + ":" + std::to_string(wanted));
    }
    return wanted;
  };
  d.port = bindTo(d.main, d.options.port);
  try {
    d.backupPort = bindTo(d.backup, d.options.backupPort);
  } catch (...) {
    d.main.stop();
    throw;
  }
  d.mainThread = std::thread([&d] { d.main.listen_after_bind(); });
  d.backupThread = std::thread([&d] { d.backup.listen_after_bind(); });
  // A stop before the listeners run would be lost (the library ignores it), so wait until they are up.
  while (!d.main.is_running() || !d.backup.is_running())
    std::this_thread::yield();
  d.running = true;
}

void DevService::stop() {
  Impl& d = *m_impl;
  if (!d.running) return;
  d.main.stop();
  d.backup.stop();
  if (d.mainThread.joinable()) d.mainThread.join();
  if (d.backupThread.joinable()) d.backupThread.join();
  d.running = false;
}

int DevService::port() const {
  return m_impl->port;
}
int DevService::backupPort() const {
  return m_impl->backupPort;
}
std::string DevService::hostPort() const {
  return m_impl->self();
}
std::string DevService::backupHostPort() const {
  return m_impl->backupSelf();
}
std::string DevService::url(const std::string& pathAndQuery) const {
  return "http://" + hostPort() + pathAndQuery;
}

HostConfig DevService::hostConfig() const {
  HostConfig h;
  h.seedHost = h.passwordHost = h.updateHost = h.accountHost = h.gameHost = h.payHost = hostPort();
  h.backupSeedHost = backupHostPort();
  return h;
}

ServerDomains DevService::domains() const {
  ServerDomains d;
  d.webdomainname = d.web2domainname = d.sysdomainname = d.sys2domainname = d.ipdomainname = d.wapdomainname =
      hostPort();
  d.sysdomainname2 = backupHostPort();
  return d;
}

std::vector<ReceivedRequest> DevService::requests() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->log;
}

std::vector<ReceivedRequest> DevService::requestsTo(const std::string& path) const {
  std::vector<ReceivedRequest> out;
  for (auto& r : requests()) {
    if (r.path == path) out.push_back(std::move(r));
  }
  return out;
}

void DevService::clearRequests() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->log.clear();
}

void DevService::withState(const std::function<void(ServiceState&)>& f) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  f(m_impl->state);
}

Reply DevService::answer(ReceivedRequest request) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  request.arrivalMs = d.options.clockMs();
  Reply reply;
  const auto& routes = ServiceRoutes();
  const auto route = routes.find(request.path);
  if (route == routes.end()) {
    reply = Reply::malformed(404, "no such path " + request.path);
  } else {
    request.endpoint = route->second.endpoint;
    FieldRead read = route->second.read(request);
    if (read.refusal) {
      reply = *read.refusal;
    } else {
      const ServiceCall call{request, std::move(read.values), d.self(), d.backupSelf(), request.arrivalMs};
      try {
        reply = route->second.answer(call, d.state);
      } catch (const std::exception& e) {
        reply = Reply::malformed(500, std::string("internal error: ") + e.what());
      }
    }
  }
  request.status = reply.status;
  request.reply = reply.body;
  request.refusal = reply.refusal;
  d.log.push_back(std::move(request));
  return reply;
}

}  // namespace varonel
