#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "client/api/CheckCodes.h"
#include "client/api/CurlHttpClient.h"
#include "client/api/ServiceCalls.h"
#include "devservice/DevService.h"

namespace varonel::test {

// A reply read off the socket: status and body bytes as sent.
struct RawReply {
  int status = 0;
  std::string head;
  std::string body;
};
// Sends these exact bytes to a loopback port and reads the whole reply (the service closes HTTP/1.0 exchanges;
// the request should say "Connection: close" otherwise).
RawReply RawExchange(int port, const std::string& request);
// A form POST as the client sends it, with the body given as is.
std::string IndyPost(const std::string& path, const std::string& body);

// Loads data/demo.json.
DemoData DemoFileData();

// A development service on ephemeral loopback ports with the demo data and a clock the test moves, talked to
// through the client's own transport.
class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override { startWith(DemoFileData()); }
  void TearDown() override {
    if (m_service) m_service->stop();
  }
  void startWith(DemoData data);

  DevService& service() { return *m_service; }
  ServerDomains domains() const { return m_service->domains(); }
  HostConfig hosts() const { return m_service->hostConfig(); }

  HttpReply post(Endpoint id, const std::vector<std::string>& values);
  std::string get(Endpoint id, const std::vector<std::string>& values);
  // A GET of a path and query on the main port with the client's transport; the reply carries the status.
  HttpReply getUrl(const std::string& pathAndQuery);
  // The last request the service received.
  ReceivedRequest last() const;

  static CheckCodes codes(const std::string& user, const std::string& password) {
    return ComputeCheckCodes(user, password);
  }

  std::shared_ptr<std::atomic<std::int64_t>> m_clock = std::make_shared<std::atomic<std::int64_t>>(1000000);
  CurlHttpClient m_http;
  std::unique_ptr<DevService> m_service;
};

}  // namespace varonel::test
