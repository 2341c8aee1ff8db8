#pragma once

#include <atomic>
#include <cstddef>

#include "client/api/CodePage.h"
#include "client/api/HttpClient.h"

namespace varonel {

// How long a request may take and how long its reply may be.
struct TransportLimits {
  int getReadTimeoutMs = 30000;
  // A GET is given up after this long in all, however steadily the server trickles.
  int getDeadlineMs = 60000;
  // A POST is given up after its read time-out plus this margin in all.
  int postDeadlineMarginMs = 5000;
  std::size_t replyBodyCap = kReplyBodyCap;
  std::size_t listReplyBodyCap = kListReplyBodyCap;
};

// The transport over libcurl: one easy handle per request.
//  GET: User-Agent "iisuser_class", redirects followed, 30000 ms read time-out.
//  POST: HTTP/1.0; Content-Type "application/x-www-form-urlencoded", Accept "text/html, */*", User-Agent
//        "Mozilla/3.0 (compatible; Indy Library)"; the caller's read time-out; redirects not followed.
// A read time-out is the longest silence allowed once the connection is up; no connect time-out of our own is
// set, but every request also has a deadline for the whole exchange, connection included (TransportLimits).
// Bodies are decoded from the service's code page while they arrive; a body over its cap ends the request.
class CurlHttpClient : public HttpClient {
 public:
  explicit CurlHttpClient(CodePage codePage = CodePage("GBK"), int getReadTimeoutMs = 30000);
  CurlHttpClient(CodePage codePage, const TransportLimits& limits);

  std::string getText(const std::string& url) override;
  HttpReply postForm(const std::string& url, const std::vector<std::string>& fieldLines, int readTimeoutMs) override;
  std::string getListText(const std::string& url) override;
  HttpReply postFormForList(const std::string& url, const std::vector<std::string>& fieldLines,
                            int readTimeoutMs) override;
  void shutdown() override;

  // GET that reports failures (the updater and diagnostics want the reason).
  HttpReply get(const std::string& url);
  // The same with a body cap of the caller's (a download).
  HttpReply get(const std::string& url, std::size_t bodyCap);

 private:
  HttpReply perform(const std::string& url, const std::string* postBody, int readTimeoutMs, int deadlineMs,
                    std::size_t bodyCap);
  HttpReply post(const std::string& url, const std::vector<std::string>& fieldLines, int readTimeoutMs,
                 std::size_t bodyCap);

  CodePage m_codePage;
  TransportLimits m_limits;
  std::atomic<bool> m_shutdown{false};
};

}  // namespace varonel
