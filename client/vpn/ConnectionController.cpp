// The connection's construction, its state machine and the window controls of each state.
#include "client/vpn/ConnectionController.h"

#include <exception>

#include "client/core/Language.h"

namespace varonel {

ConnectionController::ConnectionController(Services& app, MainFrame& main, Parts parts)
    : m_s(app), m_main(main), m_view(main.view), m_parts(parts), m_alive(std::make_shared<bool>(true)) {
  auto timer = [this](int ms, std::function<void()> onTick) {
    auto t = m_s.loop.createTimer(std::move(onTick));
    t->setInterval(ms);
    return t;
  };
  m_dialupstatus = timer(1000, [this] { dialupstatusTimer(); });
  m_dialupcheck = timer(17000, [this] { dialupcheckTimer(); });
  m_rast12 = timer(4000, [this] { rast12Timer(); });
  m_timer2 = timer(1000, [this] { Timer2Timer(); });
  m_autodialstatus = timer(20000, [this] { autodialstatusTimer(); });
  m_statuscheck = timer(218000, [this] {
    if (hooks.statuscheckTick) hooks.statuscheckTick();
  });
  m_datecheck = timer(900000, [this] {
    if (hooks.datecheckTick) hooks.datecheckTick();
  });
  m_autochangeline = timer(190000, [this] {
    if (hooks.autoSwitchLine) hooks.autoSwitchLine();
  });
}

ConnectionController::~ConnectionController() {
  *m_alive = false;
}

void ConnectionController::enter(ConnectionState next) {
  const ConnectionState from = m_state;
  m_state = next;
  if (from == ConnectionState::Checking && next != ConnectionState::Preparing && next != ConnectionState::Stopping) {
    // The checks ended the attempt before anything was touched: the connection is back where the click found it.
  } else {
    MainView& v = m_view;
    switch (next) {
      case ConnectionState::Idle:
        break;  // Stopping has already put the window and the watchers right
      case ConnectionState::Checking:
        m_beforeChecks = from;
        ++m_attempt;
        break;
      case ConnectionState::Preparing:
        lockWindow();
        break;
      case ConnectionState::Dialling:
        m_dialupstatus->setEnabled(true);
        m_timer2->setEnabled(true);
        showStopButton();
        m_rast12->setEnabled(true);
        m_dialupcheck->setEnabled(true);
        v.datalabel.text.clear();
        remoteAddressText.clear();
        m_s.ctx.dial.dialStartTime = m_s.loop.now();
        m_s.ctx.dial.dialStartTicks = m_s.loop.ticks();
        break;
      case ConnectionState::Up:
        for (bool* enabled : {&v.btn_speed.enabled, &v.vt1.enabled, &v.sb.enabled, &v.aichose.enabled,
                              &v.flushline.enabled, &v.adset.enabled, &v.web2.enabled}) {
          *enabled = false;
        }
        v.btn_disconn.enabled = true;
        m_rast12->setEnabled(true);
        m_dialupcheck->setEnabled(false);
        // The reports and account checks run for dials with the service's credentials only.
        if (m_s.ctx.dial.ownAccountDial) {
          m_statuscheck->setEnabled(false);
        } else {
          m_statuscheck->setEnabled(true);
          m_datecheck->setEnabled(true);
        }
        m_autodialstatus->setEnabled(true);
        m_parts.netcfg.routes.gametime().setEnabled(true);
        expiryReminderCount = 0;
        break;
      case ConnectionState::Switching:
        if (from != ConnectionState::Stopping) {
          m_beforeSwitch = from;
          m_switchStopped = false;
          m_statusBeforeSwitch = v.statuslabel;
          ++m_switch;
        }
        lockWindow();
        break;
      case ConnectionState::Stopping:
        // dialupstatus and Timer2 stop themselves once they have seen an outcome; the link watcher and the
        // automatic switching are stopped by the stop procedure only.
        RestoreIdleWindow();
        for (Timer* t : {m_rast12.get(), m_statuscheck.get(), m_datecheck.get(), m_dialupcheck.get()})
          t->setEnabled(false);
        expiryReminderCount = 0;
        break;
    }
  }
  // Other parts read it: true while a link of ours is up, including during the checks of a connect made then.
  // A switch keeps the link up until its quick stop.
  m_s.ctx.accelerating =
      m_state == ConnectionState::Up ||
      (m_state == ConnectionState::Checking && m_beforeChecks == ConnectionState::Up) ||
      (m_state == ConnectionState::Switching && m_beforeSwitch == ConnectionState::Up && !m_switchStopped);
}

bool ConnectionController::busy() const {
  return m_state == ConnectionState::Checking || m_state == ConnectionState::Preparing ||
         m_state == ConnectionState::Stopping || m_state == ConnectionState::Switching;
}

bool ConnectionController::current(std::uint64_t attempt, ConnectionState expected) const {
  return m_attempt == attempt && m_state == expected;
}

void ConnectionController::showStopButton() {
  m_view.btn_disconn.enabled = true;
  m_view.btn_disconn.visible = true;
  m_view.btn_conn.visible = false;
}

void ConnectionController::lockWindow() {
  MainView& v = m_view;
  for (bool* enabled :
       {&v.IPAddrTxt.enabled, &v.AreaTxt2.enabled, &v.routetype.enabled, &v.btn_conn.enabled, &v.rb_pptp.enabled,
        &v.rb_lp2p.enabled, &v.sCheckBox1.enabled, &v.cesu.enabled, &v.btn_speed.enabled, &v.vt1.enabled, &v.sb.enabled,
        &v.aichose.enabled, &v.flushline.enabled, &v.adset.enabled, &v.web2.enabled, &v.linenametxt.enabled,
        &v.linenamesearch.enabled, &v.addgame.enabled}) {
    *enabled = false;
  }
  showStopButton();
}

void ConnectionController::RestoreIdleWindow() {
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

std::string ConnectionController::L(const std::string& chinese, const std::string& english) const {
  return Localised(m_s.ctx, chinese, english);
}

void ConnectionController::setStatus(const std::string& text, std::optional<unsigned> color) {
  m_view.statuslabel.text = text;
  if (color) m_view.statuslabel.color = *color;
}

void ConnectionController::message(const std::string& text, MessageIcon icon) {
  m_s.prompts.message(text, m_s.ctx.applicationTitle, icon);
}

void ConnectionController::guarded(const char* what, const std::function<void()>& step) {
  // Steps of other windows whose errors the connection carries on after.
  if (!step) return;
  try {
    step();
  } catch (const std::exception& e) {
    m_s.log.failure(what, e.what());
  } catch (...) {
    m_s.log.failure(what, "failed");
  }
}

void ConnectionController::logRasFailure(const std::string& what, std::uint32_t code) const {
  m_s.log.failure(what, std::to_string(code) + " " + m_parts.ras.getErrorString(code));
}

void InstallConnectionHooks(MainFrame& main, ConnectionController& connection) {
  MainWindowHooks& h = main.hooks;
  h.connectClick = [&connection] { connection.btn_connClick(); };
  h.stopAcceleration = [&connection] { connection.btn_disconnClick(); };
  h.hangUpAndDeleteEntry = [&connection] { connection.HangUpAndDeleteEntry(); };
}

}  // namespace varonel
