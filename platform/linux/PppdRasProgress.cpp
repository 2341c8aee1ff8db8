#include "platform/linux/PppdRasProgress.h"

#include <sstream>

#include "platform/RasConstants.h"
#include "platform/RasError.h"

namespace varonel {

namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;)
    w.push_back(s);
  return w;
}

// The word after the sequence a b c, or "".
std::string after(const std::vector<std::string>& w, const char* a, const char* b, const char* c) {
  for (std::size_t i = 0; i + 3 < w.size(); ++i)
    if (w[i] == a && w[i + 1] == b && w[i + 2] == c) return w[i + 3];
  return {};
}

bool contains(const std::string& line, const char* text) {
  return line.find(text) != std::string::npos;
}

}  // namespace

void PppdRasProgress::moveTo(std::uint32_t state, std::vector<std::uint32_t>& out) {
  if (m_connected || m_terminated || state <= m_state) return;
  m_state = state;
  out.push_back(state);
}

std::vector<std::uint32_t> PppdRasProgress::feed(const std::string& line) {
  std::vector<std::uint32_t> out;
  auto w = words(line);
  for (std::size_t i = 0; i + 2 < w.size(); ++i)
    if (w[i] == "Using" && w[i + 1] == "interface") m_interface = w[i + 2];
  if (!m_interface.empty()) moveTo(RASCS_DeviceConnected, out);
  if (contains(line, "Connect:") && contains(line, "<-->")) {
    moveTo(RASCS_AllDevicesConnected, out);
    moveTo(RASCS_Authenticate, out);
  }
  if (contains(line, "authentication succeeded")) moveTo(RASCS_Authenticated, out);
  if (!m_connected && !m_failure) {
    // The first failure pppd names decides the dial's error; its exit status (10 for most of these) cannot tell.
    if (contains(line, "authentication failed"))
      m_failure = RasError::AuthenticationFailure;
    else if (contains(line, "MPPE required") && contains(line, "kernel"))
      m_failure = RasError::NoLocalEncryption;
    else if (contains(line, "MPPE required") || contains(line, "Peer refused to agree to our MPPE"))
      m_failure = RasError::NoRemoteEncryption;
    else if (contains(line, "LCP: timeout sending Config-Requests") || contains(line, "Modem hangup"))
      m_failure = RasError::ConnectionNotEstablished;
  }
  if (std::string a = after(w, "local", "IP", "address"); !a.empty()) m_local = a;
  if (std::string a = after(w, "remote", "IP", "address"); !a.empty()) m_remote = a;
  if (!m_local.empty() && !m_remote.empty() && !m_interface.empty() && !m_connected && !m_terminated) {
    moveTo(RASCS_Authenticated, out);
    moveTo(RASCS_Projected, out);
    m_connected = true;
    out.push_back(RASCS_Connected);
  }
  if (contains(line, "Connection terminated") || contains(line, "Exit.")) m_terminated = true;
  return out;
}

}  // namespace varonel
