// A line switch as a state of the connection: begun by the switching, ended by its quick connect, by giving up, or by
// any stop that is not its own.
#include <limits>

#include "client/core/Language.h"
#include "client/vpn/ConnectionController.h"

namespace varonel {

std::optional<int> AutoChangeInterval(const std::string& seconds) {
  if (seconds.empty() || seconds.size() > 12) return std::nullopt;
  long long v = 0;
  for (char c : seconds) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < 30 || v > std::numeric_limits<int>::max() / 1000 - 10) return std::nullopt;
  return static_cast<int>((v + 10) * 1000);
}

std::uint64_t ConnectionController::beginSwitch() {
  if (busy() || m_s.loop.terminating()) return 0;
  enter(ConnectionState::Switching);
  return m_switch;
}

bool ConnectionController::switchWanted(std::uint64_t id) const {
  return id != 0 && id == m_switch && m_state == ConnectionState::Switching && !m_s.loop.terminating();
}

void ConnectionController::abandonSwitch(std::uint64_t id) {
  if (!switchWanted(id)) return;
  if (m_switchStopped || m_beforeSwitch == ConnectionState::Idle) {
    m_state = ConnectionState::Idle;
    RestoreIdleWindow();
    if (m_switchStopped)
      setStatus(L("连接已经断开", "Disconected"), std::nullopt);
    else
      m_view.statuslabel = m_statusBeforeSwitch;
  } else {
    // The link (or its dial) was never touched: it goes on as before, and the window was locked then too.
    m_state = m_beforeSwitch;
    m_view.statuslabel = m_statusBeforeSwitch;
  }
  m_s.ctx.accelerating = m_state == ConnectionState::Up;
}

bool ConnectionController::switchConnect(std::uint64_t id) {
  if (!switchWanted(id)) return false;
  if (!m_switchStopped) {
    // Every switch takes the earlier connection down first; one that did not has nothing to dial after.
    abandonSwitch(id);
    return false;
  }
  m_state = ConnectionState::Idle;
  m_s.ctx.accelerating = false;
  RestoreIdleWindow();
  connect(false);
  return true;
}

}  // namespace varonel
