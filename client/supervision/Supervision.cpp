// The supervision's construction, the verdicts that end a link, the shutdown and the workers.
#include "client/supervision/Supervision.h"

#include <system_error>

#include "client/core/Language.h"

namespace varonel {

Supervision::Supervision(Services& services, SupervisionParts parts)
    : m_s(services),
      m_parts(std::move(parts)),
      m_view(m_parts.main.view),
      m_alive(std::make_shared<bool>(true)),
      m_refreshRunning(std::make_shared<std::atomic<bool>>(false)),
      m_exitAddressRunning(std::make_shared<std::atomic<bool>>(false)) {
  m_closer = m_s.loop.createTimer([this] { closeWhenIdle(); });
  m_closer->setInterval(1);
}

Supervision::~Supervision() {
  *m_alive = false;
}

std::string Supervision::L(const std::string& chinese, const std::string& english) const {
  return Localised(m_s.ctx, chinese, english);
}

bool Supervision::stillUp(const std::string& uniqueid) const {
  return m_parts.connection && m_s.ctx.accelerating && m_s.ctx.dial.uniqueid == uniqueid;
}

void Supervision::tell(const std::string& verdict) {
  if (onVerdict) onVerdict(verdict);
}

void Supervision::endLink(const std::string& verdict, const std::string& message) {
  tell(verdict);
  if (m_parts.connection) m_parts.connection->btn_disconnClick();
  m_view.statuslabel.text = L("已经断开", "Disconnected");
  m_s.prompts.message(message, m_s.ctx.applicationTitle, MessageIcon::None);
}

// The service asked the client to end. The answer may arrive while a handler waits (a connect, a line switch, a
// message box): what runs is cancelled here, and the window closes from the loop once no connect or stop is left
// under way, never from inside a handler that would go on to dial.
void Supervision::shutDown() {
  if (m_shutdownRequested) return;
  m_shutdownRequested = true;
  tell("shutdown");
  ConnectionController* c = m_parts.connection;
  // A connect waiting in one of its steps finds itself stopped when it wakes and goes no further.
  if (c && c->state() != ConnectionState::Idle) c->btn_disconnClick();
  m_closer->setEnabled(true);
}

void Supervision::closeWhenIdle() {
  if (ConnectionController* c = m_parts.connection) {
    const ConnectionState st = c->state();
    if (st == ConnectionState::Checking || st == ConnectionState::Preparing || st == ConnectionState::Stopping) return;
    // A dial the user started after the request to end is taken down too.
    if (st != ConnectionState::Idle) c->btn_disconnClick();
  }
  m_closer->setEnabled(false);
  if (m_parts.closeMainWindow) m_parts.closeMainWindow();
}

bool Supervision::startWorker(const std::shared_ptr<std::atomic<bool>>& running, const char* what,
                              std::function<void()> work) {
  if (running->exchange(true)) {
    m_s.log.failure(what, "the previous run is still going; this start is ignored");
    return false;
  }
  try {
    m_s.workers.run([running, work = std::move(work)] {
      work();
      running->store(false);
    });
  } catch (const std::system_error& e) {
    running->store(false);
    m_s.log.failure(what, std::string("cannot start a worker thread: ") + e.what());
    return false;
  }
  return true;
}

bool ReadWholeNumber(const std::string& text, long long& out) {
  std::size_t i = 0, end = text.size();
  while (i < end && text[i] == ' ')
    ++i;
  while (end > i && text[end - 1] == ' ')
    --end;
  bool negative = false;
  if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == end || end - i > 18) return false;
  long long v = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  out = negative ? -v : v;
  return true;
}

void InstallSupervisionHooks(MainFrame& main, ConnectionController* connection, Supervision& supervision) {
  main.hooks.vercheckTick = [&supervision] { supervision.vercheckTimer(); };
  if (!connection) return;
  ConnectionHooks& h = connection->hooks;
  h.statuscheckTick = [&supervision] { supervision.statuscheckTimer(); };
  h.datecheckTick = [&supervision] { supervision.datecheckTimer(); };
  h.startExitAddressQuery = [&supervision] { supervision.StartExitAddressQuery(); };
}

}  // namespace varonel
