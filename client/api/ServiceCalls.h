#pragma once

#include <string>
#include <vector>

#include "client/api/EndpointTable.h"
#include "client/api/HttpClient.h"

namespace varonel {

// POSTs the field values (in table order) to an endpoint on its host, with the endpoint's read time-out.
HttpReply PostEndpoint(HttpClient& http, const ServerDomains& domains, const HostConfig& hosts, Endpoint id,
                       const std::vector<std::string>& values);

// GETs an endpoint with its query built from the values; "" on any failure.
std::string GetEndpoint(HttpClient& http, const ServerDomains& domains, const HostConfig& hosts, Endpoint id,
                        const std::vector<std::string>& values);

// The backup host rule for requests on "sys_domainname": when the request fails on sysdomainname, it is repeated
// once on the same path with sysdomainname2, and when the repetition succeeds sysdomainname2 replaces
// sysdomainname for the rest of the run.
HttpReply PostWithBackupHost(HttpClient& http, ServerDomains& domains, const HostConfig& hosts, Endpoint id,
                             const std::vector<std::string>& values);

}  // namespace varonel
