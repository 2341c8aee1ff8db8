#pragma once

#include <netinet/in.h>

#include <string>

namespace varonel {

// The IPv4 address of a dotted address or a host name (getaddrinfo, IPv4 only; the first address wins).
// False with a reason in error when it does not resolve.
bool ResolvePingTarget(const std::string& target, in_addr& address, std::string& error);

std::string DottedAddress(in_addr address);

}  // namespace varonel
