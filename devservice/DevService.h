#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/ClientContext.h"
#include "client/core/HostConfig.h"
#include "devservice/DemoData.h"
#include "devservice/ReceivedRequest.h"
#include "devservice/Reply.h"
#include "devservice/ServiceState.h"

namespace varonel {

struct DevServiceOptions {
  std::string bind = "127.0.0.1";         // a loopback address
  int port = 0;                           // the main port (seed, password, update, account site); 0: ephemeral
  int backupPort = 0;                     // the backup seed port; 0: ephemeral
  std::string codePage = "GBK";           // the code page of the reply bodies
  std::function<std::int64_t()> clockMs;  // the service clock (status window, arrival times); default: steady
};

// The operator service for development, demos and tests: a real HTTP server on two loopback ports that answers
// every endpoint of the client from its data, checks each request strictly, and records what it received.
// Both ports answer every path; the bootstrap hands out the main port as every ServerDomains host and the
// backup port as "sysdomainname2".
class DevService {
 public:
  explicit DevService(DemoData data, DevServiceOptions options = {});
  ~DevService();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  // Binds both ports and starts serving; std::runtime_error when a port cannot be bound or the bind address is
  // not a loopback address.
  void start();
  // Stops serving; idempotent.
  void stop();

  int port() const;
  int backupPort() const;
  std::string hostPort() const;        // "127.0.0.1:PORT"
  std::string backupHostPort() const;  // "127.0.0.1:BACKUPPORT"
  std::string url(const std::string& pathAndQuery) const;
  // Every fixed host of the client pointed at the service (the backup seed host at the backup port).
  HostConfig hostConfig() const;
  // The ServerDomains the bootstrap hands out with the default data.
  ServerDomains domains() const;

  // Every request received so far, in arrival order.
  std::vector<ReceivedRequest> requests() const;
  // Those that addressed one path.
  std::vector<ReceivedRequest> requestsTo(const std::string& path) const;
  void clearRequests();
  // Runs f with the service state locked against the server threads (to read or change the data).
  void withState(const std::function<void(ServiceState&)>& f);

  // Checks and answers one request, records it and returns the reply (the HTTP front calls it; tests may too).
  Reply answer(ReceivedRequest request);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace varonel
