#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varonel {

// Follows pppd's log lines and turns them into dial progress: the interface, authentication, the addresses,
// and the failures its messages name.
class PppdRasProgress {
 public:
  // New connection states the line moved the dial to, in order (possibly none).
  std::vector<std::uint32_t> feed(const std::string& line);

  const std::string& interfaceName() const { return m_interface; }
  const std::string& localAddress() const { return m_local; }
  const std::string& remoteAddress() const { return m_remote; }
  bool connected() const { return m_connected; }
  // The link ended (or never came) according to the log.
  bool terminated() const { return m_terminated; }
  // The error the log names before the link came up; 0 when none: authentication failed 691, MPPE refused by the
  // server 742, MPPE missing in the kernel 741, no answer to LCP (or the transport gone) 619.
  std::uint32_t failure() const { return m_failure; }
  std::uint32_t lastState() const { return m_state; }

 private:
  void moveTo(std::uint32_t state, std::vector<std::uint32_t>& out);

  std::string m_interface, m_local, m_remote;
  bool m_connected = false, m_terminated = false;
  std::uint32_t m_failure = 0;
  std::uint32_t m_state = 2;  // connecting the device
};

}  // namespace varonel
