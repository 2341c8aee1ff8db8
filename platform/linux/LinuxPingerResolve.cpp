#include "platform/linux/LinuxPingerResolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace varonel {

bool ResolvePingTarget(const std::string& target, in_addr& address, std::string& error) {
  if (::inet_pton(AF_INET, target.c_str(), &address) == 1) return true;
  if (target.empty()) {
    error = "empty target";
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_RAW;
  addrinfo* found = nullptr;
  int status = ::getaddrinfo(target.c_str(), nullptr, &hints, &found);
  if (status != 0 || found == nullptr) {
    error = "cannot resolve " + target + ": " + ::gai_strerror(status);
    if (found) ::freeaddrinfo(found);
    return false;
  }
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return true;
}

std::string DottedAddress(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace varonel
