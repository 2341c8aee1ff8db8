// libvpaysdk: the payment library. It registers an order with the payment provider, hands back the text of the QR
// code that leads to the provider's payment page, and polls the provider on a thread of its own until the order is
// paid, then reports it through the caller's callback.

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "paysdk/PayRecords.h"
#include "paysdk/vpaysdk.h"

#define VPAY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace varonel::pay;

constexpr int kPollIntervalMs = 500;
constexpr long kRequestTimeoutMs = 10000;
constexpr std::size_t kReplyCap = 64 * 1024;

struct PendingOrder {
  std::int32_t number;
  std::string orderId;
  SDK360_Callback callback;
};

struct Library {
  std::mutex mutex;  // every member below
  std::condition_variable wake;
  bool initialised = false;
  bool stopping = false;
  std::string appKey;
  std::string host;
  std::string hostOverride;
  std::int32_t nextNumber = 1;
  std::vector<PendingOrder> pending;
  std::thread poller;
  CURLM* multi = nullptr;
  std::atomic<bool> stop{false};
};

Library& lib() {
  static Library* l = new Library;  // never destroyed: a report thread may still look at it while the process ends
  return *l;
}

bool validHostPort(const std::string& h) {
  if (h.empty() || h.size() > 255) return false;
  for (char c : h) {
    if (c <= ' ' || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\' || c == 0x7F) return false;
  }
  return true;
}

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  const size_t n = size * count;
  if (out->size() + n > kReplyCap) return 0;  // fails the transfer
  out->append(data, n);
  return n;
}

CURL* makeEasy(const std::string& url, std::string& body) {
  CURL* e = curl_easy_init();
  if (!e) return nullptr;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, kRequestTimeoutMs);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROXY, "");  // the provider is reached directly
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
  return e;
}

// A GET on the report thread that SDK360_UnInit can cut short at any moment (curl_multi_wakeup).
std::optional<std::string> getAbortable(Library& l, const std::string& url) {
  std::string body;
  CURL* e = makeEasy(url, body);
  if (!e) return std::nullopt;
  curl_multi_add_handle(l.multi, e);
  int running = 1;
  while (!l.stop.load()) {
    curl_multi_perform(l.multi, &running);
    if (!running) break;
    curl_multi_poll(l.multi, nullptr, 0, 1000, nullptr);
  }
  CURLcode rc = CURLE_ABORTED_BY_CALLBACK;
  if (!running) {
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(l.multi, &left)) {
      if (m->msg == CURLMSG_DONE && m->easy_handle == e) rc = m->data.result;
    }
  }
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(l.multi, e);
  curl_easy_cleanup(e);
  if (rc != CURLE_OK || status != 200) return std::nullopt;
  return body;
}

std::string escape(const std::string& s) {
  char* e = curl_easy_escape(nullptr, s.c_str(), static_cast<int>(s.size()));
  std::string out = e ? e : "";
  curl_free(e);
  return out;
}

// The provider's status of an order: 20 when paid; nullopt when unknown or unreadable.
std::optional<int> orderStatus(Library& l, const std::string& host, const std::string& orderId) {
  const auto body = getAbortable(l, "http://" + host + "/pay/status.php?orderid=" + escape(orderId));
  if (!body) return std::nullopt;
  const auto j = nlohmann::json::parse(*body, nullptr, false);
  if (!j.is_object() || !j.contains("orderid") || !j.contains("status")) return std::nullopt;
  if (!j["orderid"].is_string() || j["orderid"].get<std::string>() != orderId) return std::nullopt;
  if (!j["status"].is_number_integer()) return std::nullopt;
  return j["status"].get<int>();
}

void pollOrders() {
  Library& l = lib();
  std::string host;
  {
    std::lock_guard<std::mutex> lock(l.mutex);
    host = l.host;
  }
  for (;;) {
    std::vector<PendingOrder> orders;
    {
      std::unique_lock<std::mutex> lock(l.mutex);
      l.wake.wait_for(lock, std::chrono::milliseconds(kPollIntervalMs), [&] { return l.stopping; });
      if (l.stopping) return;
      orders = l.pending;
    }
    for (const auto& o : orders) {
      if (l.stop.load()) return;
      const auto status = orderStatus(l, host, o.orderId);
      if (!status || *status != VPAY_STATUS_PAID) continue;
      {
        std::lock_guard<std::mutex> lock(l.mutex);
        auto it = std::find_if(l.pending.begin(), l.pending.end(),
                               [&](const PendingOrder& p) { return p.number == o.number; });
        if (it == l.pending.end()) continue;
        l.pending.erase(it);
      }
      if (o.callback) o.callback(o.number, VPAY_STATUS_PAID, 0);
    }
  }
}

std::string providerHost(const Library& l) {
  if (!l.hostOverride.empty()) return l.hostOverride;
  if (const char* env = std::getenv("VPAYSDK_PROVIDER_HOST"); env && validHostPort(env)) return env;
  return VPAY_BUILT_IN_HOST;
}

}  // namespace

VPAY_EXPORT int VPAY_SetProviderHost(const char* hostPort) {
  if (!hostPort || !validHostPort(hostPort)) return VPAY_BAD_RECORD;
  Library& l = lib();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.hostOverride = hostPort;
  return VPAY_OK;
}

VPAY_EXPORT int SDK360_Init(const void* initRecord) {
  const auto rec = DecodeInit(static_cast<const std::uint8_t*>(initRecord));
  if (!rec || rec->appKey.empty()) return VPAY_BAD_RECORD;
  Library& l = lib();
  std::lock_guard<std::mutex> lock(l.mutex);
  if (l.initialised) return VPAY_OK;
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return VPAY_PROVIDER_UNREACHABLE;
  l.multi = curl_multi_init();
  if (!l.multi) return VPAY_PROVIDER_UNREACHABLE;
  l.appKey = rec->appKey;
  l.host = providerHost(l);
  l.stopping = false;
  l.stop = false;
  l.pending.clear();
  l.poller = std::thread(pollOrders);
  l.initialised = true;
  return VPAY_OK;
}

VPAY_EXPORT int SDK360_Pay(const void* requestRecord, void* resultRecord, SDK360_Callback callback) {
  auto* out = static_cast<std::uint8_t*>(resultRecord);
  if (!out || GetU32(out) != kResultSize) return VPAY_BAD_RECORD;
  auto fail = [&](int code) {
    FillResult(out, PayResult{0, code, ""});
    return code;
  };
  const auto req = DecodeRequest(static_cast<const std::uint8_t*>(requestRecord));
  if (!req) return fail(VPAY_BAD_RECORD);
  Library& l = lib();
  std::string host, key;
  {
    std::lock_guard<std::mutex> lock(l.mutex);
    if (!l.initialised) return fail(VPAY_NOT_INITIALISED);
    host = l.host;
    key = l.appKey;
  }
  const std::string form = "appkey=" + escape(key) + "&orderid=" + escape(req->orderId) +
                           "&amount=" + std::to_string(req->amount) + "&ordertime=" + std::to_string(req->orderTime) +
                           "&userid=" + escape(req->userName) + "&productid=" + escape(req->productId) +
                           "&title=" + escape(req->title);
  // The provider answers refusals with an error status and the same JSON body; both are read.
  std::string body;
  {
    CURL* e = makeEasy("http://" + host + "/pay/register.php", body);
    if (!e) return fail(VPAY_PROVIDER_UNREACHABLE);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    const CURLcode rc = curl_easy_perform(e);
    curl_easy_cleanup(e);
    if (rc != CURLE_OK) return fail(VPAY_PROVIDER_UNREACHABLE);
  }
  const auto j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object() || !j.contains("error") || !j["error"].is_number_integer()) return fail(VPAY_PROVIDER_UNREACHABLE);
  const int error = j["error"].get<int>();
  if (error != VPAY_OK) return fail(error >= 1 && error <= 4 ? error : VPAY_PROVIDER_UNREACHABLE);
  if (!j.contains("qrtext") || !j["qrtext"].is_string() || j["qrtext"].get<std::string>().empty()) {
    return fail(VPAY_PROVIDER_UNREACHABLE);
  }
  std::int32_t number = 0;
  {
    std::lock_guard<std::mutex> lock(l.mutex);
    if (!l.initialised) return fail(VPAY_NOT_INITIALISED);
    number = l.nextNumber++;
    if (l.nextNumber <= 0) l.nextNumber = 1;
    l.pending.push_back(PendingOrder{number, req->orderId, callback});
  }
  FillResult(out, PayResult{static_cast<std::uint32_t>(number), VPAY_OK, j["qrtext"].get<std::string>()});
  return VPAY_OK;
}

VPAY_EXPORT void SDK360_UnInit(void) {
  Library& l = lib();
  std::thread poller;
  CURLM* multi = nullptr;
  {
    std::lock_guard<std::mutex> lock(l.mutex);
    if (!l.initialised) return;
    l.initialised = false;
    l.stopping = true;
    l.stop = true;
    l.pending.clear();
    poller = std::move(l.poller);
    multi = l.multi;
  }
  l.wake.notify_all();
  curl_multi_wakeup(multi);
  // A report running now finishes before this returns; none starts after it.
  if (poller.joinable()) {
    if (poller.get_id() == std::this_thread::get_id()) {
      poller.detach();  // called from the callback itself: the thread ends as soon as the callback returns
      return;
    }
    poller.join();
  }
  std::lock_guard<std::mutex> lock(l.mutex);
  curl_multi_cleanup(l.multi);
  l.multi = nullptr;
}
