#include "client/api/CurlHttpClient.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

#include "client/api/Url.h"

namespace varonel {
namespace {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

struct Transfer {
  std::string body;
  Clock::time_point lastActivity = Clock::now();
  bool connected = false;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->body.append(data, size * n);
  t->lastActivity = Clock::now();
  return size * n;
}

size_t onHeader(char*, size_t size, size_t n, void* user) {
  static_cast<Transfer*>(user)->lastActivity = Clock::now();
  return size * n;
}

// Called once the connection is up and just before the request goes out: the silence clock starts here.
int onConnected(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  t->connected = true;
  t->lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

}  // namespace

CurlHttpClient::CurlHttpClient(CodePage codePage, int getReadTimeoutMs)
    : m_codePage(std::move(codePage)), m_getReadTimeoutMs(getReadTimeoutMs) {
  globalInit();
}

HttpReply CurlHttpClient::perform(const std::string& url, const std::string* postBody, int readTimeoutMs) {
  HttpReply reply;
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    reply.error = "cannot create an HTTP client";
    return reply;
  }
  Transfer t;
  curl_slist* headers = nullptr;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, onConnected);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, nullptr);
  if (postBody) {
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody->c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Accept: text/html, */*");
    headers = curl_slist_append(headers, "User-Agent: Mozilla/3.0 (compatible; Indy Library)");
    headers = curl_slist_append(headers, "Expect:");
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 15L);
    headers = curl_slist_append(headers, "User-Agent: iisuser_class");
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

  curl_multi_add_handle(multi, easy);
  int running = 1;
  bool timedOut = false;
  while (running) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (!running) break;
    if (t.connected) {
      const auto silent =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.lastActivity).count();
      if (silent >= readTimeoutMs) {
        timedOut = true;
        break;
      }
    }
    int waitMs = 50;
    if (t.connected) {
      const auto left = readTimeoutMs - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                                             t.lastActivity)
                                            .count();
      waitMs = static_cast<int>(std::max<long long>(1, std::min<long long>(left, 50)));
    }
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }

  CURLcode result = CURLE_OK;
  if (timedOut) {
    result = CURLE_OPERATION_TIMEDOUT;
  } else {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    }
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);

  reply.status = status;
  if (timedOut) {
    reply.error = "read timed out after " + std::to_string(readTimeoutMs) + " ms";
  } else if (result != CURLE_OK) {
    reply.error = curl_easy_strerror(result);
  } else if (status >= 400 || status == 0) {
    reply.error = "HTTP status " + std::to_string(status);
  } else if (status >= 300) {
    reply.error = "redirect not followed (HTTP status " + std::to_string(status) + ")";
  } else {
    reply.ok = true;
    reply.body = m_codePage.decode(t.body);
  }
  return reply;
}

std::string CurlHttpClient::getText(const std::string& url) { return get(url).body; }

HttpReply CurlHttpClient::get(const std::string& url) { return perform(url, nullptr, m_getReadTimeoutMs); }

HttpReply CurlHttpClient::postForm(const std::string& url, const std::vector<std::string>& fieldLines,
                                   int readTimeoutMs) {
  const std::string body = BuildFormBody(fieldLines);
  return perform(url, &body, readTimeoutMs);
}

}  // namespace varonel
