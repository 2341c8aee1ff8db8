// The stop procedure and its building blocks.
#include "client/core/Language.h"
#include "client/vpn/VpnWindow.h"

namespace varonel {

void VpnWindow::hangUpAndWait(RasHandle handle, bool report) {
  Ras& ras = m_parts.ras;
  ras.hangUp(handle);
  // Wait for the end of the connection, at most 3000 ms, looking every 50 ms.
  const std::int64_t start = m_s.loop.ticks();
  for (;;) {
    RasConnStatus status;
    const std::uint32_t rc = ras.getConnectStatus(handle, status);
    if (report) m_lastState = rc != 0 ? 601 : (status.dwError ? status.dwError : status.rasconnstate);
    if (rc != 0 || status.rasconnstate == RASCS_Disconnected) return;
    if (m_s.loop.ticks() - start >= 3000) return;
    m_s.loop.pumpFor(50);
  }
}

void VpnWindow::HangUpAndDeleteEntry() {
  ClientContext& ctx = m_s.ctx;
  Ras& ras = m_parts.ras;
  if (ctx.dial.rasConnHandle != 0) {
    hangUpAndWait(ctx.dial.rasConnHandle, true);
    ctx.dial.rasConnHandle = 0;
  }
  const std::string& name = ctx.dial.rasEntryName;
  if (ras.validateEntryName(name) == 0) return;
  // Only the connection dialled from our own entry is ever hung up.
  const auto connections = ras.enumConnections();
  if (!connections.empty() && connections.front().szEntryName == name) {
    hangUpAndWait(connections.front().hrasconn, false);
  }
  ras.deleteEntry(name);
}

void VpnWindow::releaseNetwork() {
  // Game, line and DNS server routes, and the recorded DNS servers; failures change nothing of the rest.
  try {
    m_parts.netcfg.routes.ReleaseRoutesAtDisconnect();
  } catch (...) {
  }
  try {
    m_parts.netcfg.dns.RestoreDnsAtDisconnect();
  } catch (...) {
  }
}

void VpnWindow::RestoreIdleWindow() {
  MainView& v = m_view;
  v.btn_conn.enabled = true;
  v.btn_conn.visible = true;
  v.btn_disconn.enabled = false;
  v.btn_disconn.visible = false;
  for (bool* enabled : {&v.IPAddrTxt.enabled, &v.AreaTxt2.enabled, &v.routetype.enabled, &v.vt1.enabled, &v.sb.enabled,
                        &v.rb_pptp.enabled, &v.rb_lp2p.enabled, &v.sCheckBox1.enabled, &v.btn_speed.enabled,
                        &v.cesu.enabled, &v.aichose.enabled, &v.flushline.enabled, &v.adset.enabled, &v.web2.enabled,
                        &v.linenametxt.enabled, &v.linenamesearch.enabled, &v.addgame.enabled}) {
    *enabled = true;
  }
}

void VpnWindow::btn_disconnClick() {
  stop(false);
}
void VpnWindow::btn_disconn2Click() {
  stop(true);
}

void VpnWindow::stop(bool keepAutoChange) {
  ClientContext& ctx = m_s.ctx;
  setStatus(L("正在断开", "disconnecting...."), colors::kWhite);
  RestoreIdleWindow();
  ctx.accelerating = false;
  m_rast12->setEnabled(false);
  m_statuscheck->setEnabled(false);
  m_datecheck->setEnabled(false);
  m_view.statusPanel0 = L("连接已断开", "Disconnected");
  setStatus(L("连接已经断开", "Disconected"), std::nullopt);
  m_view.jiasulabel.text.clear();
  m_view.datalabel.text.clear();
  remoteAddressText.clear();
  m_dialupcheck->setEnabled(false);
  m_autodialstatus->setEnabled(false);
  HangUpAndDeleteEntry();
  if (!keepAutoChange) m_autochangeline->setEnabled(false);
  releaseNetwork();
}

void InstallVpnHooks(MainFrame& main, VpnWindow& vpn) {
  MainWindowHooks& h = main.hooks;
  h.connectClick = [&vpn] { vpn.btn_connClick(); };
  h.stopAcceleration = [&vpn] { vpn.btn_disconnClick(); };
  h.hangUpAndDeleteEntry = [&vpn] { vpn.HangUpAndDeleteEntry(); };
}

}  // namespace varonel
