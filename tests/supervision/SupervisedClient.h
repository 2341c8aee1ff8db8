#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/ManualEventLoop.h"
#include "client/api/CurlHttpClient.h"
#include "client/login/LoginWindow.h"
#include "client/wiring/ClientRuntime.h"
#include "devservice/DevService.h"
#include "devservice/RequestReader.h"
#include "devservice/SimNetworkExport.h"
#include "platform/sim/MemoryRegistry.h"
#include "platform/sim/RecordingShell.h"
#include "platform/sim/SimInterfaceDns.h"
#include "platform/sim/SimIpHelper.h"
#include "platform/sim/SimPinger.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimRas.h"
#include "platform/sim/SimResolver.h"
#include "platform/sim/SimServices.h"
#include "platform/sim/SimSystemInfo.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/ScriptedWindows.h"

namespace varonel::test {

inline constexpr const char* kStatusPath = "/api/pc/int/statusheckztnet2112.php";
inline constexpr const char* kDatePath = "/api/pc/int/datecheckztnet2112.php";
inline constexpr const char* kRefreshPath = "/api/pc/int/userbackztnet2112.php";
inline constexpr const char* kExitAddressPath = "/api/pc/int/ipshowztnet2112.php";
inline constexpr const char* kRouteListPath = "/api/pc/int/routelistztnet2112.php";

// The path of an "http://host/path" URL.
inline std::string PathOf(const std::string& url) {
  const std::string rest = url.rfind("http://", 0) == 0 ? url.substr(7) : url;
  const auto slash = rest.find('/');
  return slash == std::string::npos ? "/" : rest.substr(slash);
}

// The client's transport with a tap: a test may answer a POST itself, change the reply, or act while it is out.
// Before every request it sets the service clock to the virtual time.
class TapHttp : public HttpClient {
 public:
  using Send = std::function<HttpReply()>;
  // Called for every POST with its URL and the real exchange; returns the reply the client sees.
  std::function<HttpReply(const std::string& url, const Send& send)> onPost;

  TapHttp(ManualEventLoop& loop, std::atomic<std::int64_t>& serviceMs) : m_loop(loop), m_serviceMs(serviceMs) {}
  std::string getText(const std::string& url) override {
    m_serviceMs = m_loop.ticks();
    return m_inner.getText(url);
  }
  HttpReply postForm(const std::string& url, const std::vector<std::string>& fields, int timeoutMs) override {
    Send send = [&] {
      m_serviceMs = m_loop.ticks();
      return m_inner.postForm(url, fields, timeoutMs);
    };
    return onPost ? onPost(url, send) : send();
  }
  std::string getListText(const std::string& url) override {
    m_serviceMs = m_loop.ticks();
    return m_inner.getListText(url);
  }
  HttpReply postFormForList(const std::string& url, const std::vector<std::string>& fields, int timeoutMs) override {
    Send send = [&] {
      m_serviceMs = m_loop.ticks();
      return m_inner.postFormForList(url, fields, timeoutMs);
    };
    return onPost ? onPost(url, send) : send();
  }

 private:
  ManualEventLoop& m_loop;
  std::atomic<std::int64_t>& m_serviceMs;
  CurlHttpClient m_inner;
};

// Workers inline (deterministic), or on threads for a test that needs a request to hang.
class SwitchableRunner : public TaskRunner {
 public:
  bool threaded = false;
  void run(std::function<void()> work) override {
    if (!threaded) return work();
    if (!m_threads) m_threads = std::make_unique<ThreadTaskRunner>();
    m_threads->run(std::move(work));
  }
  // Waits for the threads started so far.
  void join() { m_threads.reset(); }

 private:
  std::unique_ptr<ThreadTaskRunner> m_threads;
};

// A request that hangs until the test lets it go, then fails as a host that never answered.
class HangingRequest {
 public:
  HttpReply wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_released; });
    return HttpReply{false, 0, "", "connection timed out"};
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_released = false;
};

// The whole client, built by the runtime both fronts use, on sim backends and logged in against the development
// service over loopback, in virtual time. The service's clock follows the virtual time.
class SupervisedClient : public ::testing::Test {
 protected:
  std::atomic<std::int64_t> serviceMs{0};
  DevService service{DemoData::fromFile(VARONEL_DEMO_DATA),
                     DevServiceOptions{.clockMs = [this] { return serviceMs.load(); }}};
  ManualEventLoop loop;
  RecordingPrompts prompts;
  ScriptedWindows windows;
  SwitchableRunner workers;
  StdRandom random{20260105};
  RecordingShell shell;
  MemoryLog log;
  std::vector<int> exitCodes;
  TapHttp* http = nullptr;
  SimRas* ras = nullptr;
  std::unique_ptr<ClientRuntime> runtime;
  std::vector<std::unique_ptr<Timer>> later;

  void SetUp() override {
    service.start();
    Backends b;
    auto registry = std::make_unique<MemoryRegistry>();
    // A machine where mode two may dial without IPsec.
    registry->createKey(Hive::LocalMachine, SimNetwork::kRasManParametersKey);
    registry->writeInteger(Hive::LocalMachine, SimNetwork::kRasManParametersKey, SimNetwork::kProhibitIpSec, 1);
    b.system = std::make_unique<SimSystemInfo>();
    auto tap = std::make_unique<TapHttp>(loop, serviceMs);
    http = tap.get();
    b.http = std::move(tap);
    auto ip = std::make_unique<SimIpHelper>();
    SimIpHelper::DeclareHomeNetwork(*ip);
    SimIpHelper* simIp = ip.get();
    b.network.net =
        IpHelperBackends{std::move(ip), std::make_unique<SimInterfaceDns>(), std::make_unique<SimResolver>()};
    b.network.tunnelUp = [simIp](const std::string& address) { AddSimTunnel(*simIp, address); };
    b.pinger = std::make_unique<SimPinger>();
    DemoData data;
    service.withState([&data](ServiceState& s) { data = s.data; });
    auto simRas = std::make_unique<SimRas>(loop, SimNetworkFor(data), registry.get());
    ras = simRas.get();
    b.ras = std::move(simRas);
    b.registry = std::move(registry);
    b.processes = std::make_unique<SimProcesses>();
    b.serviceControl = std::make_unique<SimServices>();
    runtime = std::make_unique<ClientRuntime>(std::move(b),
                                              FrontParts{loop, prompts, windows, workers, random, log, shell,
                                                         [this](int code) { exitCodes.push_back(code); }},
                                              service.hostConfig());
  }
  void TearDown() override {
    workers.join();
    runtime.reset();
    service.stop();
  }

  ClientContext& ctx() { return runtime->ctx; }
  MainView& view() { return runtime->main->view; }
  ConnectionController& vpn() { return *runtime->vpn; }
  Supervision& supervision() { return *runtime->supervision; }

  // The start with a login; then the show sequence.
  bool login(const std::string& user, const std::string& password) {
    windows.login = [this, user, password] {
      LoginWindow w(*runtime->services, *runtime->main);
      w.FormShow();
      w.view.edt_user.text = user;
      w.view.edt_pass.text = password;
      w.view.myagree.checked = true;
      w.btn_loginClick();
      if (!w.view.closed) w.btn_exitClick();
    };
    const bool started = runtime->start();
    loop.advance(150);
    return started;
  }

  // Selects the line of the first area by name and clicks "启动加速".
  void clickConnect(const std::string& line) {
    runtime->lines->ShowArea(0);
    const auto& rows = view().vt1.rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].name == line) runtime->lines->rowClick(static_cast<int>(i), false);
    }
    ASSERT_EQ(runtime->lines->selectedLine(), line);
    vpn().btn_connClick();
  }
  // Connects through a line and waits until the link is up; the "杭州联通01" line dials with the service's
  // credentials, so its links are reported.
  void connect(const std::string& line = "杭州联通01") {
    clickConnect(line);
    for (int i = 0; i < 10 && vpn().state() != ConnectionState::Up; ++i)
      loop.advance(500);
    ASSERT_EQ(vpn().state(), ConnectionState::Up) << view().statuslabel.text << " | " << dump();
  }
  std::string dump() const {
    std::string out;
    for (const auto& s : prompts.shown)
      out += s.kind + ":" + s.text + "\n";
    for (const auto& l : log.lines())
      out += "log:" + l + "\n";
    return out;
  }

  // Runs fn once, ms from now, from the loop: what the user does meanwhile.
  void after(int ms, std::function<void()> fn) {
    const std::size_t i = later.size();
    later.push_back(loop.createTimer([this, i, fn] {
      later[i]->setEnabled(false);
      fn();
    }));
    later[i]->setInterval(ms);
    later[i]->setEnabled(true);
  }

  // The values of the requests the service received on a path, in table order.
  std::vector<std::vector<std::string>> received(const std::string& path, Endpoint id) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : service.requestsTo(path)) {
      EXPECT_EQ(r.refusal, "") << r.endpoint;
      out.push_back(ReadFormFields(EndpointOf(id).fields, r).values);
    }
    return out;
  }
  std::vector<ReceivedRequest> reports() { return service.requestsTo(kStatusPath); }

  std::vector<RecordingPrompts::Shown> shown(const std::string& kind) const {
    std::vector<RecordingPrompts::Shown> out;
    for (const auto& s : prompts.shown) {
      if (s.kind == kind) out.push_back(s);
    }
    return out;
  }
  bool logged(const std::string& line) const {
    for (const auto& l : log.lines()) {
      if (l == line) return true;
    }
    return false;
  }
  DemoAccount& account(ServiceState& s, const std::string& user) { return *s.account(user); }
};

}  // namespace varonel::test
