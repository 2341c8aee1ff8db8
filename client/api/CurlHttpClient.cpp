/*
 * Runs each HTTP request on its own libcurl easy handle, driven by a private multi handle. This
 * lets perform check three things between short polls: a shutdown flag, an overall deadline and
 * the silence since the last activity. The callbacks share one Transfer per request. onConnected
 * starts the silence clock, onHeader and onBody reset it, and onBody counts raw bytes against the
 * cap while decoding them into UTF-8. The public get and post variants only choose the body cap,
 * the read time-out and the deadline before calling perform, which turns each outcome into an
 * HttpReply.
 */
#include "client/api/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "client/api/Url.h"

namespace varonel {
namespace {

// Both constructors call this, and call_once runs the library setup a single time however many
// clients are built, even from several threads.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Per-request state reached by the callbacks through their user pointer. It lives on perform's
// stack, and the handles are cleaned up before perform returns.
struct Transfer {
  explicit Transfer(const CodePage& page, std::size_t cap) : decoder(page), bodyCap(cap) {}
  CodePageDecoder decoder;
  std::string body;  // decoded so far
  // Counts raw bytes before decoding, and bodyCap is compared against this count rather than
  // against the decoded length.
  std::size_t received = 0;
  std::size_t bodyCap;
  bool overCap = false;
  Clock::time_point lastActivity = Clock::now();
  // Until onConnected runs, silence is not measured, so a slow connect is bounded only by the
  // deadline.
  bool connected = false;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t bytes = size * n;
  t->lastActivity = Clock::now();
  // Comparing against bodyCap - received cannot overflow, because received never passes bodyCap.
  // For example, with a cap of 100 and 90 bytes received, a 20-byte chunk exceeds the 10 left and
  // ends the transfer.
  if (bytes > t->bodyCap - t->received) {
    t->overCap = true;
    // overCap lets perform report the cap message instead of the generic write error that this
    // return value causes.
    return CURL_WRITEFUNC_ERROR;
  }
  t->received += bytes;
  t->decoder.feed(std::string_view(data, bytes), t->body);
  return bytes;
}

// Header bytes count as activity but not against the body cap.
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

std::string capText(std::size_t cap) {
  return "the reply is longer than " + std::to_string(cap) + " bytes";
}

}  // namespace

// Only the GET read time-out comes from the argument; the other limits keep their TransportLimits
// defaults.
CurlHttpClient::CurlHttpClient(CodePage codePage, int getReadTimeoutMs) : m_codePage(std::move(codePage)) {
  m_limits.getReadTimeoutMs = getReadTimeoutMs;
  globalInit();
}

CurlHttpClient::CurlHttpClient(CodePage codePage, const TransportLimits& limits)
    : m_codePage(std::move(codePage)), m_limits(limits) {
  globalInit();
}

void CurlHttpClient::shutdown() {
  m_shutdown = true;
}

HttpReply CurlHttpClient::perform(const std::string& url, const std::string* postBody, int readTimeoutMs,
                                  int deadlineMs, std::size_t bodyCap) {
  HttpReply reply;
  // The flag is checked before any handle is allocated, so a request made after shutdown costs
  // nothing.
  if (m_shutdown) {
    reply.error = "the program is ending";
    return reply;
  }
  const Clock::time_point start = Clock::now();
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    reply.error = "cannot create an HTTP client";
    return reply;
  }
  Transfer t(m_codePage, bodyCap);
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
  // With nullptr, no Accept-Encoding header is sent and nothing is decompressed, so the decoder
  // sees the body's raw code-page bytes.
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, nullptr);
  // A length announced over the cap fails before any of the body is read.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bodyCap));
  if (postBody) {
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody->c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Accept: text/html, */*");
    headers = curl_slist_append(headers, "User-Agent: Mozilla/3.0 (compatible; Indy Library)");
    // An empty "Expect:" removes that header, so the body is sent without waiting for a 100
    // Continue.
    headers = curl_slist_append(headers, "Expect:");
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 15L);
    headers = curl_slist_append(headers, "User-Agent: iisuser_class");
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

  curl_multi_add_handle(multi, easy);
  enum class Stop { None, Silence, Deadline, Shutdown } stop = Stop::None;
  int running = 1;
  while (running) {
    // A multi error leaves stop at None, so the result message, if any, decides the error below.
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (!running) break;
    const long long elapsed = msSince(start);
    const long long silent = t.connected ? msSince(t.lastActivity) : 0;
    if (m_shutdown) {
      stop = Stop::Shutdown;
    } else if (elapsed >= deadlineMs) {
      stop = Stop::Deadline;
    } else if (t.connected && silent >= readTimeoutMs) {
      stop = Stop::Silence;
    }
    if (stop != Stop::None) break;
    // The wait is at most 50 ms so that shutdown is noticed quickly, and shorter when the deadline
    // or the silence limit comes first. For example, with a deadline of 60000 and 59990 ms
    // elapsed, the wait is 10 ms. It is never below 1 ms.
    long long waitMs = std::min<long long>(50, deadlineMs - elapsed);
    if (t.connected) waitMs = std::min<long long>(waitMs, readTimeoutMs - silent);
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long long>(1, waitMs)), nullptr);
  }

  CURLcode result = CURLE_OK;
  // Only a transfer that ran to its end has a result message. After a forced stop, result stays
  // CURLE_OK and the stop reason chooses the error.
  if (stop == Stop::None) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    }
  }
  long status = 0;
  // The status must be read before the easy handle is freed; it stays 0 when no status line
  // arrived.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);

  reply.status = status;
  switch (stop) {
    case Stop::Silence:
      reply.error = "read timed out after " + std::to_string(readTimeoutMs) + " ms";
      return reply;
    case Stop::Deadline:
      reply.error = "no complete reply within " + std::to_string(deadlineMs) + " ms";
      return reply;
    case Stop::Shutdown:
      reply.error = "the program is ending";
      return reply;
    case Stop::None:
      break;
  }
  // The cap test comes first because onBody's abort also shows up in result as an error.
  // CURLE_FILESIZE_EXCEEDED covers an announced length over the cap.
  if (t.overCap || result == CURLE_FILESIZE_EXCEEDED) {
    reply.error = capText(bodyCap);
  } else if (result != CURLE_OK) {
    reply.error = curl_easy_strerror(result);
  } else if (status >= 400 || status == 0) {
    reply.error = "HTTP status " + std::to_string(status);
  } else if (status >= 300) {
    reply.error = "redirect not followed (HTTP status " + std::to_string(status) + ")";
  } else {
    reply.ok = true;
    // The body is finished only on success, where a trailing incomplete character becomes U+FFFD.
    // Failed replies carry an empty body.
    t.decoder.finish(t.body);
    reply.body = std::move(t.body);
  }
  return reply;
}

// Any failure gives an empty string, because the error text is dropped.
std::string CurlHttpClient::getText(const std::string& url) {
  return get(url).body;
}

std::string CurlHttpClient::getListText(const std::string& url) {
  return get(url, m_limits.listReplyBodyCap).body;
}

HttpReply CurlHttpClient::get(const std::string& url) {
  return get(url, m_limits.replyBodyCap);
}

HttpReply CurlHttpClient::get(const std::string& url, std::size_t bodyCap) {
  return perform(url, nullptr, m_limits.getReadTimeoutMs, m_limits.getDeadlineMs, bodyCap);
}

HttpReply CurlHttpClient::post(const std::string& url, const std::vector<std::string>& fieldLines, int readTimeoutMs,
                               std::size_t bodyCap) {
  const std::string body = BuildFormBody(fieldLines);
  // The deadline is the read time-out plus the margin; for example, 2000 + 5000 gives 7000 ms for
  // the whole POST.
  return perform(url, &body, readTimeoutMs, readTimeoutMs + m_limits.postDeadlineMarginMs, bodyCap);
}

HttpReply CurlHttpClient::postForm(const std::string& url, const std::vector<std::string>& fieldLines,
                                   int readTimeoutMs) {
  return post(url, fieldLines, readTimeoutMs, m_limits.replyBodyCap);
}

HttpReply CurlHttpClient::postFormForList(const std::string& url, const std::vector<std::string>& fieldLines,
                                          int readTimeoutMs) {
  return post(url, fieldLines, readTimeoutMs, m_limits.listReplyBodyCap);
}

}  // namespace varonel
