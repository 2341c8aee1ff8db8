// The stop procedure and its building blocks.
#include "client/core/Language.h"
#include "client/vpn/ConnectionController.h"

namespace varonel {

namespace {
constexpr int kHangUpWaitMs = 3000;
constexpr int kHangUpPollMs = 50;
}  // namespace

void ConnectionController::hangUpAndWait(RasHandle handle, bool report) {
  Ras& ras = m_parts.ras;
  // A connection the dialer no longer knows has already ended.
  if (std::uint32_t rc = ras.hangUp(handle); rc && rc != RasError::InvalidHandle) {
    logRasFailure("hang-up of connection " + std::to_string(handle), rc);
  }
  // Wait for the end of the connection, looking every 50 ms.
  const std::int64_t start = m_s.loop.ticks();
  for (;;) {
    RasConnStatus status;
    const std::uint32_t rc = ras.getConnectStatus(handle, status);
    if (report) m_lastState = rc != 0 ? 601 : (status.dwError ? status.dwError : status.rasconnstate);
    if (rc != 0 || status.rasconnstate == RASCS_Disconnected) return;
    if (m_s.loop.ticks() - start >= kHangUpWaitMs) {
      m_s.log.failure("hang-up of connection " + std::to_string(handle),
                      "it did not end within 3000 ms; left to the system");
      return;
    }
    m_s.loop.pumpFor(kHangUpPollMs);
  }
}

void ConnectionController::HangUpAndDeleteEntry() {
  ClientContext& ctx = m_s.ctx;
  Ras& ras = m_parts.ras;
  if (ctx.dial.rasConnHandle != 0) {
    hangUpAndWait(ctx.dial.rasConnHandle, true);
    ctx.dial.rasConnHandle = 0;
  }
  const std::string& name = ctx.dial.rasEntryName;
  if (ras.validateEntryName(name) == 0) return;  // no entry of that name
  // Only the connection dialled from our own entry is ever hung up.
  const auto connections = ras.enumConnections();
  if (!connections.empty() && connections.front().szEntryName == name) {
    hangUpAndWait(connections.front().hrasconn, false);
  }
  if (std::uint32_t rc = ras.deleteEntry(name); rc && rc != RasError::CannotFindPhonebookEntry) {
    logRasFailure("phonebook entry \"" + name + "\"", rc);
  }
}

void ConnectionController::releaseNetwork() {
  // Game, line and DNS server routes, and the recorded DNS servers; each reports its own failures.
  m_parts.netcfg.routes.ReleaseRoutesAtDisconnect();
  m_parts.netcfg.dns.RestoreDnsAtDisconnect();
}

void ConnectionController::btn_disconnClick() {
  stop(false, false);
}
void ConnectionController::btn_disconn2Click() {
  stop(true, m_state == ConnectionState::Switching);
}

// keepAutoChange: the line switching's own stop leaves its timer running. withinSwitch: the stop is a step of a switch,
// which goes on afterwards; any other stop ends a switch under way.
void ConnectionController::stop(bool keepAutoChange, bool withinSwitch) {
  if (m_state == ConnectionState::Stopping) return;  // already under way
  setStatus(L("正在断开", "disconnecting...."), colors::kWhite);
  enter(ConnectionState::Stopping);
  m_view.statusPanel0 = L("连接已断开", "Disconnected");
  setStatus(L("连接已经断开", "Disconected"), std::nullopt);
  m_view.jiasulabel.text.clear();
  m_view.datalabel.text.clear();
  remoteAddressText.clear();
  m_autodialstatus->setEnabled(false);
  HangUpAndDeleteEntry();
  if (!keepAutoChange) m_autochangeline->setEnabled(false);
  releaseNetwork();
  if (withinSwitch) {
    m_switchStopped = true;
    enter(ConnectionState::Switching);
  } else {
    enter(ConnectionState::Idle);
  }
}

}  // namespace varonel
