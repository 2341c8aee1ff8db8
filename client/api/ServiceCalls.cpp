#include "client/api/ServiceCalls.h"

namespace varonel {
namespace {

HttpReply post(HttpClient& http, Endpoint id, const std::string& url, const std::vector<std::string>& fields) {
  const int timeout = EndpointOf(id).readTimeoutMs;
  return RepliesWithList(id) ? http.postFormForList(url, fields, timeout) : http.postForm(url, fields, timeout);
}

}  // namespace

HttpReply PostEndpoint(HttpClient& http, const ServerDomains& domains, const HostConfig& hosts, Endpoint id,
                       const std::vector<std::string>& values) {
  return post(http, id, EndpointUrl(id, domains, hosts), FormFields(EndpointOf(id), values));
}

std::string GetEndpoint(HttpClient& http, const ServerDomains& domains, const HostConfig& hosts, Endpoint id,
                        const std::vector<std::string>& values) {
  const std::string url = EndpointUrl(id, domains, hosts) + BuildQuery(EndpointOf(id), values);
  return RepliesWithList(id) ? http.getListText(url) : http.getText(url);
}

HttpReply PostWithBackupHost(HttpClient& http, ServerDomains& domains, const HostConfig& hosts, Endpoint id,
                             const std::vector<std::string>& values) {
  const auto& def = EndpointOf(id);
  const auto fields = FormFields(def, values);
  HttpReply reply = post(http, id, EndpointUrlOn(id, domains.sysdomainname, hosts), fields);
  if (reply.ok || def.host != HostSource::Sys) return reply;
  const std::string backup = domains.sysdomainname2;
  HttpReply second = post(http, id, EndpointUrlOn(id, backup, hosts), fields);
  if (second.ok) domains.sysdomainname = backup;
  return second;
}

}  // namespace varonel
