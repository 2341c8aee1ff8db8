#pragma once

#include "client/api/CodePage.h"
#include "client/api/HttpClient.h"

namespace varonel {

// The transport over libcurl: one easy handle per request.
//  GET: User-Agent "iisuser_class", redirects followed, 30000 ms read time-out.
//  POST: HTTP/1.0; Content-Type "application/x-www-form-urlencoded", Accept "text/html, */*", User-Agent
//        "Mozilla/3.0 (compatible; Indy Library)"; the caller's read time-out; redirects not followed.
// A read time-out is the longest silence allowed once the connection is up; no connect time-out of our own is
// set. Bodies are decoded from the service's code page.
class CurlHttpClient : public HttpClient {
 public:
  explicit CurlHttpClient(CodePage codePage = CodePage("GBK"), int getReadTimeoutMs = 30000);

  std::string getText(const std::string& url) override;
  HttpReply postForm(const std::string& url, const std::vector<std::string>& fieldLines, int readTimeoutMs) override;

  // GET that reports failures (the updater and diagnostics want the reason).
  HttpReply get(const std::string& url);

 private:
  HttpReply perform(const std::string& url, const std::string* postBody, int readTimeoutMs);

  CodePage m_codePage;
  int m_getReadTimeoutMs;
};

}  // namespace varonel
