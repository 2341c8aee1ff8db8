/*
 * Creates a TUN interface through /dev/net/tun. Through ioctls on a scratch datagram socket, it
 * gives the interface a local and a peer IPv4 address with a /32 mask, and sets it up, running and
 * point-to-point. The interface lasts only while the tun descriptor is open. close(), called by
 * the destructor and by every failed step of open() after the descriptor opened, removes it.
 * drain() reads and drops what is routed into it.
 */
#include "platform/linux/TunRasDevice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace varonel {

namespace {

// Fills an ifreq with one IPv4 address for the named interface and applies it with the given
// ioctl; false when the text is not dotted IPv4 or the ioctl fails.
bool setAddress(int sock, const char* ifname, unsigned long request, const std::string& address) {
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, ifname, IFNAMSIZ - 1);
  auto* sin = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr);
  sin->sin_family = AF_INET;
  if (::inet_pton(AF_INET, address.c_str(), &sin->sin_addr) != 1) return false;
  return ::ioctl(sock, request, &ifr) == 0;
}

}  // namespace

TunRasDevice::~TunRasDevice() {
  close();
}

bool TunRasDevice::open(const std::string& namePattern, const std::string& local, const std::string& peer,
                        std::string& error) {
  m_fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (m_fd < 0) {
    error = std::string("/dev/net/tun: ") + std::strerror(errno);
    return false;
  }
  ifreq ifr{};
  // With IFF_NO_PI, reads yield bare IP packets with no packet-information header.
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(ifr.ifr_name, namePattern.c_str(), IFNAMSIZ - 1);
  if (::ioctl(m_fd, TUNSETIFF, &ifr) != 0) {
    error = std::string("TUNSETIFF: ") + std::strerror(errno);
    close();
    return false;
  }
  // The kernel writes back the real name, such as ppp0 for the pattern ppp%d.
  m_name = ifr.ifr_name;
  int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  bool ok = sock >= 0 && setAddress(sock, m_name.c_str(), SIOCSIFADDR, local) &&
            setAddress(sock, m_name.c_str(), SIOCSIFDSTADDR, peer) &&
            setAddress(sock, m_name.c_str(), SIOCSIFNETMASK, "255.255.255.255");
  if (ok) {
    ifreq flags{};
    std::strncpy(flags.ifr_name, m_name.c_str(), IFNAMSIZ - 1);
    // The flags are read first and ORed in, so flags already set on the interface are kept.
    ok = ::ioctl(sock, SIOCGIFFLAGS, &flags) == 0;
    flags.ifr_flags |= IFF_UP | IFF_RUNNING | IFF_POINTOPOINT;
    ok = ok && ::ioctl(sock, SIOCSIFFLAGS, &flags) == 0;
  }
  // errno still holds the failed call's reason here, since the socket is closed only afterwards.
  if (!ok) error = "configuring " + m_name + ": " + std::strerror(errno);
  if (sock >= 0) ::close(sock);
  if (!ok) close();
  return ok;
}

void TunRasDevice::drain(int timeoutMs) {
  if (m_fd < 0) return;
  pollfd p{m_fd, POLLIN, 0};
  // Returns on timeout or poll error; otherwise it reads until the non-blocking descriptor has
  // nothing left.
  if (::poll(&p, 1, timeoutMs) <= 0) return;
  char buf[2048];
  while (::read(m_fd, buf, sizeof buf) > 0) {
  }
}

void TunRasDevice::close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

}  // namespace varonel
