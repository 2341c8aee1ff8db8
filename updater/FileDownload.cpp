#include "updater/FileDownload.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace varonel {
namespace {

struct Transfer {
  int fd = -1;
  const DownloadHooks* hooks = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  std::int64_t written = 0;
  int writeErrno = 0;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * n;
  size_t done = 0;
  while (done < bytes) {
    const ssize_t w = ::write(t->fd, data + done, bytes - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      t->writeErrno = w < 0 ? errno : EIO;
      return CURL_WRITEFUNC_ERROR;
    }
    done += static_cast<size_t>(w);
  }
  t->written += static_cast<std::int64_t>(bytes);
  if (t->hooks->received) t->hooks->received(t->written);
  return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->cancel->load() ? 1 : 0;
}

CURL* newRequest(const std::string& url, Transfer& t) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* easy = curl_easy_init();
  if (!easy) return nullptr;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "iisuser_class");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 15L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
  return easy;
}

std::string failure(CURL* easy, CURLcode rc, const Transfer& t) {
  if (rc == CURLE_ABORTED_BY_CALLBACK) return "已取消";
  if (rc == CURLE_HTTP_RETURNED_ERROR) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return "HTTP " + std::to_string(status);
  }
  if (rc == CURLE_WRITE_ERROR && t.writeErrno != 0) return std::strerror(t.writeErrno);
  if (rc == CURLE_PARTIAL_FILE) return "文件不完整";
  return curl_easy_strerror(rc);
}

}  // namespace

DownloadResult DownloadToFile(const std::string& url, int fd, const DownloadHooks& hooks,
                              const std::atomic<bool>& cancel) {
  DownloadResult result;
  Transfer t{fd, &hooks, &cancel};

  if (hooks.requestStarted) hooks.requestStarted();
  CURL* head = newRequest(url, t);
  if (!head) {
    result.error = "无法创建HTTP请求";
    return result;
  }
  curl_easy_setopt(head, CURLOPT_NOBODY, 1L);
  CURLcode rc = curl_easy_perform(head);
  curl_off_t announced = -1;
  if (rc == CURLE_OK) curl_easy_getinfo(head, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (rc != CURLE_OK) result.error = failure(head, rc, t);
  curl_easy_cleanup(head);
  if (rc != CURLE_OK) return result;
  const std::int64_t length = announced > 0 ? static_cast<std::int64_t>(announced) : 0;
  if (hooks.lengthKnown) hooks.lengthKnown(length);

  if (hooks.requestStarted) hooks.requestStarted();
  CURL* get = newRequest(url, t);
  if (!get) {
    result.error = "无法创建HTTP请求";
    return result;
  }
  curl_easy_setopt(get, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(get, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(get, CURLOPT_WRITEDATA, &t);
  rc = curl_easy_perform(get);
  curl_off_t ownLength = -1;
  if (rc == CURLE_OK) curl_easy_getinfo(get, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &ownLength);
  if (rc != CURLE_OK) result.error = failure(get, rc, t);
  curl_easy_cleanup(get);
  result.bytes = t.written;
  if (rc != CURLE_OK) return result;
  // A reply without a length of its own ends when the connection closes: only HEAD's length tells it was cut short.
  if (ownLength < 0 && length > 0 && t.written < length) {
    result.error = "文件不完整 (" + std::to_string(t.written) + " / " + std::to_string(length) + " 字节)";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace varonel
