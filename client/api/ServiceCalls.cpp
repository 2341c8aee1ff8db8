#include "client/api/ServiceCalls.h"

namespace varonel {

HttpReply PostEndpoint(HttpClient& http, const ServerDomains& domains, const HostConfig& hosts, Endpoint id,
                       const std::vector<std::string>& values) {
  const auto& def = EndpointOf(id);
  return http.postForm(EndpointUrl(id, domains, hosts), FormFields(def, values), def.readTimeoutMs);
}

std::string GetEndpoint(HttpClient& http, const ServerDomains& domains, const HostConfig& hosts, Endpoint id,
                        const std::vector<std::string>& values) {
  const auto& def = EndpointOf(id);
  return http.getText(EndpointUrl(id, domains, hosts) + BuildQuery(def, values));
}

HttpReply PostWithBackupHost(HttpClient& http, ServerDomains& domains, const HostConfig& hosts, Endpoint id,
                             const std::vector<std::string>& values) {
  const auto& def = EndpointOf(id);
  const auto fields = FormFields(def, values);
  HttpReply reply = http.postForm(EndpointUrlOn(id, domains.sysdomainname, hosts), fields, def.readTimeoutMs);
  if (reply.ok || def.host != HostSource::Sys) return reply;
  const std::string backup = domains.sysdomainname2;
  HttpReply second = http.postForm(EndpointUrlOn(id, backup, hosts), fields, def.readTimeoutMs);
  if (second.ok) domains.sysdomainname = backup;
  return second;
}

}  // namespace varonel
