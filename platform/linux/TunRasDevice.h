#pragma once

#include <string>

namespace varonel {

// A TUN interface that lives as long as this object: created with a PPP-like name, given a point-to-point
// IPv4 address and brought up.
class TunRasDevice {
 public:
  TunRasDevice() = default;
  ~TunRasDevice();
  TunRasDevice(const TunRasDevice&) = delete;
  TunRasDevice& operator=(const TunRasDevice&) = delete;

  // false (with a reason) when the interface cannot be made; namePattern may hold %d ("ppp%d").
  bool open(const std::string& namePattern, const std::string& local, const std::string& peer, std::string& error);
  const std::string& name() const { return m_name; }
  // Reads and drops what was sent into the tunnel, waiting up to timeoutMs.
  void drain(int timeoutMs);
  void close();

 private:
  int m_fd = -1;
  std::string m_name;
};

}  // namespace varonel
