#include "platform/linux/PppdRas.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/RasInterfaceCounters.h"
#include "platform/linux/PppdRasOptions.h"
#include "platform/linux/PppdRasProgress.h"

namespace varonel {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void pause(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A process that is not ours: gone, or a zombie its parent has not reaped yet.
bool processGone(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = stat.rfind(") ");
  return close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
}

// Our child has ended; it stays unreaped (its pid cannot be reused) until ChildProcess::wait.
bool childExited(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
  return info.si_pid != 0;
}

pid_t readPidFile(const std::string& path) {
  std::ifstream in(path);
  long pid = -1;
  if (in >> pid && pid > 1) return static_cast<pid_t>(pid);
  return -1;
}

}  // namespace

bool PppdRas::endLeftoverLink(const std::string& entryName) const {
  if (!IsValidRasEntryName(entryName)) return false;
  const pid_t pid = readPidFile(m_config.pppdRunDir + "/ppp-" + entryName + ".pid");
  if (pid <= 0) return false;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!std::getline(comm, name) || name != "pppd") return false;  // gone, or the number is another process's now
  if (::kill(pid, SIGTERM) != 0) return false;
  m_log.write("ended the link of entry " + entryName + " left up by an earlier run (pppd " + std::to_string(pid) + ")");
  return true;
}

PppdRas::PppdRas(EventLoop& loop, PppdRasConfig config, Log& log)
    : PhonebookRas(config), m_loop(loop), m_config(std::move(config)), m_log(log), m_xl2tpd(m_config) {}

PppdRas::~PppdRas() {
  m_alive.reset();
  m_killTimers.clear();
  m_dialTimers.clear();
  std::map<RasHandle, std::shared_ptr<Dial>> dials;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    dials.swap(m_dials);
  }
  for (auto& [handle, d] : dials) {
    d->hangingUp = true;
    m_connections.update(handle, [](RasConnectionRecord& r) { r.notifier = nullptr; });
    if (!d->done) signalPppd(*d, SIGTERM);
  }
  const std::int64_t killAt = nowMs() + m_config.hangUpGraceMs;
  for (auto& [handle, d] : dials) {
    while (!d->done && nowMs() < killAt)
      pause(10);
    if (!d->done) signalPppd(*d, SIGKILL);
  }
  for (auto& [handle, d] : dials)
    if (d->thread.joinable()) d->thread.join();
}

bool PppdRas::resolveIpv4(const std::string& server, std::string& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
  if (::getaddrinfo(server.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return false;
  char text[INET_ADDRSTRLEN] = {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
  const bool ok = ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
  ::freeaddrinfo(result);
  if (ok) address = text;
  return ok;
}

std::shared_ptr<PppdRas::Dial> PppdRas::findDial(RasHandle handle) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_dials.find(handle);
  return it == m_dials.end() ? nullptr : it->second;
}

void PppdRas::reapFinished() {
  std::vector<std::shared_ptr<Dial>> finished;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_dials.begin(); it != m_dials.end();) {
      const bool known = m_connections.find(it->first).has_value();
      if (it->second->done && (!known || it->second->hangingUp)) {
        m_connections.remove(it->first);
        finished.push_back(it->second);
        it = m_dials.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& d : finished)
    if (d->thread.joinable()) d->thread.join();
}

void PppdRas::signalPppd(Dial& dial, int sig) {
  std::lock_guard<std::mutex> lock(dial.pidMutex);
  if (dial.pppdPid <= 0 || dial.pppdGone) return;
  if (sig == SIGTERM) {
    if (dial.termSent) return;
    dial.termSent = true;
  }
  // SIGTERM goes to pppd alone: it sends its LCP terminate requests through the pty and then ends the pty program
  // itself. A SIGKILL leaves pppd no such chance, so in mode one it takes the whole group (pptp with it).
  const pid_t target = sig == SIGKILL && !dial.modeTwo ? -dial.pppdPid : dial.pppdPid;
  ::kill(target, sig);
}

void PppdRas::armTimer(RasHandle handle, int ms, bool killTimer) {
  std::weak_ptr<int> alive = m_alive;
  m_loop.post([this, alive, handle, ms, killTimer] {
    if (alive.expired()) return;
    auto d = findDial(handle);
    if (!d || d->done) return;
    auto& timers = killTimer ? m_killTimers : m_dialTimers;
    if (timers.count(handle)) return;
    auto timer = m_loop.createTimer([this, handle, killTimer] {
      auto& own = killTimer ? m_killTimers : m_dialTimers;
      if (auto it = own.find(handle); it != own.end()) it->second->setEnabled(false);  // once
      if (killTimer)
        onKillTimer(handle);
      else
        onDialTimeout(handle);
    });
    timer->setInterval(ms);
    timer->setEnabled(true);
    timers[handle] = std::move(timer);
  });
}

void PppdRas::onKillTimer(RasHandle handle) {
  auto d = findDial(handle);
  if (!d || d->done) return;
  m_log.failure("pppd of " + d->entryName,
                "still running " + std::to_string(m_config.hangUpGraceMs) + " ms after SIGTERM; killed");
  signalPppd(*d, SIGKILL);
}

void PppdRas::onDialTimeout(RasHandle handle) {
  auto d = findDial(handle);
  if (!d || d->done || d->hangingUp) return;
  auto r = m_connections.find(handle);
  if (!r || r->state == RASCS_Connected || !r->active()) return;
  d->timedOut = true;  // the dial's thread asks xl2tpd about the tunnel, reports the error and ends pppd
  armTimer(handle, m_config.hangUpGraceMs, true);
}

std::uint32_t PppdRas::dial(const RasDialParams& params, RasNotifier notifier, RasHandle& handle) {
  reapFinished();
  RasEntry entry;
  if (std::uint32_t rc = m_phonebook.getEntry(params.szEntryName, entry)) return rc;
  if (m_connections.isDialling(params.szEntryName)) return RasError::DialAlreadyInProgress;
  std::string server = params.szPhoneNumber.empty() ? entry.szLocalPhoneNumber : params.szPhoneNumber;
  if (!PppdRasOptions::isSafeServer(server)) return RasError::InvalidParameter;
  // pptp and xl2tpd reach IPv4 servers only; the name is resolved once, here, and the address is what they get.
  std::string address;
  if (!resolveIpv4(server, address)) return RasError::NameNotResolved;
  if (server != entry.szLocalPhoneNumber) {
    entry.szLocalPhoneNumber = server;  // the peers file names the server; dial this one
    if (std::uint32_t rc = m_phonebook.setEntry(params.szEntryName, entry)) return rc;
  }
  if (std::uint32_t rc = m_phonebook.writeSecrets(params.szEntryName, params.szUserName, params.szPassword)) return rc;

  auto d = std::make_shared<Dial>();
  d->entryName = params.szEntryName;
  d->address = address;
  d->modeTwo = entry.isL2tp();
  if (!d->modeTwo) {
    if (std::uint32_t rc = m_phonebook.writePeersFile(params.szEntryName, entry, address)) return rc;
    d->child = std::make_unique<ChildProcess>();
    std::string error;
    if (!d->child->start(PppdRasOptions::pppdArguments(m_config, params.szEntryName), error)) {
      m_log.failure("pppd", error);
      return RasError::DeviceNotAvailable;
    }
    d->pppdPid = d->child->pid();
  }
  RasConnectionRecord record;
  record.entryName = params.szEntryName;
  record.entry = entry;
  record.phoneNumber = server;
  record.notifier = std::move(notifier);
  handle = m_connections.add(std::move(record));
  const RasHandle h = handle;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dials[h] = d;
    std::weak_ptr<int> alive = m_alive;
    d->thread = std::thread([this, h, d, alive] {
      m_connections.report(h, RASCS_OpenPort);
      m_connections.report(h, RASCS_PortOpened);
      m_connections.report(h, RASCS_ConnectDevice);
      if (d->modeTwo)
        runModeTwo(h, *d);
      else
        runModeOne(h, *d);
      d->done = true;
      m_loop.post([this, alive, h] {
        if (alive.expired()) return;
        m_killTimers.erase(h);
        m_dialTimers.erase(h);
      });
    });
  }
  if (d->modeTwo) armTimer(h, m_config.modeTwoDialTimeoutMs, false);
  return 0;
}

void PppdRas::follow(RasHandle handle, Dial& dial, PppdRasProgress& progress, const std::string& line) {
  bool wasConnected = progress.connected();
  std::vector<std::uint32_t> states = progress.feed(line);
  if (dial.hangingUp || dial.timedOut) return;  // nothing is reported once the dial is being ended
  for (std::uint32_t state : states) {
    if (state == RASCS_Connected && !wasConnected) {
      m_connections.update(handle, [&](RasConnectionRecord& r) {
        r.interfaceName = progress.interfaceName();
        r.clientAddress = progress.localAddress();
        r.serverAddress = progress.remoteAddress();
        r.connectedAtMs = nowMs();
      });
    }
    m_connections.report(handle, state);
  }
}

void PppdRas::finish(RasHandle handle, Dial& dial, const PppdRasProgress& progress, std::uint32_t error) {
  if (dial.hangingUp || dial.timedOut || progress.connected()) {
    // pppd has exited: only now is the connection over. A failure reported earlier stays.
    m_connections.update(handle, [](RasConnectionRecord& r) {
      if (r.error == 0) r.state = RASCS_Disconnected;
    });
    return;
  }
  m_connections.report(handle, progress.lastState(), error ? error : RasError::ConnectionNotEstablished);
}

void PppdRas::runModeOne(RasHandle handle, Dial& dial) {
  PppdRasProgress progress;
  std::vector<std::string> lines;
  bool open = true;
  for (;;) {
    lines.clear();
    if (open)
      open = dial.child->readLines(lines, 100);
    else
      pause(100);  // pppd closed its output but has not ended yet
    for (const auto& line : lines)
      follow(handle, dial, progress, line);
    if (childExited(dial.pppdPid)) break;
  }
  int status = 0;
  {
    std::lock_guard<std::mutex> lock(dial.pidMutex);
    status = dial.child->wait();
    dial.pppdGone = true;
  }
  while (open) {  // what pppd wrote last
    lines.clear();
    open = dial.child->readLines(lines, 0);
    for (const auto& line : lines)
      follow(handle, dial, progress, line);
    if (lines.empty()) break;
  }
  // pptp adds a host route to the server and never deletes it (its manual says so).
  std::string output;
  RunProcess({m_config.ip, "route", "del", dial.address + "/32"}, &output);
  finish(handle, dial, progress, progress.failure() ? progress.failure() : PppdRasOptions::exitCodeToRasError(status));
}

bool PppdRas::control(const std::string& command, const std::string& what) {
  PppdRasXl2tpd::Reply reply = m_xl2tpd.command(command);
  if (reply.ok()) return true;
  m_log.failure("xl2tpd, " + what, reply.text);
  return false;
}

void PppdRas::runModeTwo(RasHandle handle, Dial& dial) {
  const std::string& name = dial.entryName;
  const std::string log = PppdRasOptions::logFilePath(m_config, name);
  const std::string pidFile = m_config.pppdRunDir + "/ppp-" + name + ".pid";
  PppdRasPhonebook::writeFile(log, "", 0600);
  std::string error;
  if (!m_xl2tpd.ensureRunning(error)) {
    m_log.failure("xl2tpd", error);
    m_connections.report(handle, RASCS_ConnectDevice, RasError::DeviceNotAvailable);
    return;
  }
  const auto connect = PppdRasOptions::xl2tpdConnectCommands(m_config, name, dial.address);
  const auto hangUp = PppdRasOptions::xl2tpdHangUpCommands(name);
  if (!control(connect[0], "adding the tunnel of " + name)) {
    m_connections.report(handle, RASCS_ConnectDevice, RasError::DeviceError);
    return;
  }
  if (!control(connect[1], "connecting the tunnel of " + name)) {
    control(hangUp[1], "removing the tunnel of " + name);
    m_connections.report(handle, RASCS_ConnectDevice, RasError::DeviceError);
    return;
  }

  PppdRasProgress progress;
  std::ifstream in(log);
  std::string pending;
  bool statusAsked = false;
  for (;;) {
    std::string chunk;
    char buf[1024];
    in.clear();
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
      chunk.append(buf, static_cast<std::size_t>(in.gcount()));
    pending += chunk;
    for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
      follow(handle, dial, progress, pending.substr(0, nl));
      pending.erase(0, nl + 1);
    }
    pid_t pid;
    {
      std::lock_guard<std::mutex> lock(dial.pidMutex);
      if (dial.pppdPid <= 0) dial.pppdPid = readPidFile(pidFile);  // xl2tpd starts pppd once the tunnel is up
      pid = dial.pppdPid;
    }
    if (progress.terminated() || (pid > 0 && processGone(pid))) break;
    if (dial.timedOut && !statusAsked) {
      statusAsked = true;
      PppdRasXl2tpd::Reply status = m_xl2tpd.command(PppdRasOptions::xl2tpdStatusCommand(name));
      const bool tunnelUp = pid > 0 || progress.lastState() > RASCS_ConnectDevice ||
                            (status.ok() && status.text.find("established") != std::string::npos);
      const std::uint32_t code = progress.failure() ? progress.failure()
                                 : tunnelUp         ? RasError::PppTimeout
                                                    : RasError::VpnConnectFailed;
      m_log.failure("L2TP dial " + name, "not up after " + std::to_string(m_config.modeTwoDialTimeoutMs) +
                                             " ms (error " + std::to_string(code) + "); tunnel status: " + status.text);
      m_connections.report(handle, progress.lastState(), code);
    }
    if (dial.hangingUp || dial.timedOut) {
      if (pid <= 0) break;  // no pppd yet: disconnecting the tunnel is all there is to do
      signalPppd(dial, SIGTERM);
    }
    if (chunk.empty()) pause(100);
  }
  {
    std::lock_guard<std::mutex> lock(dial.pidMutex);
    dial.pppdGone = true;
  }
  control(hangUp[0], "disconnecting the tunnel of " + name);
  control(hangUp[1], "removing the tunnel of " + name);
  finish(handle, dial, progress, progress.failure());
}

std::uint32_t PppdRas::getConnectStatus(RasHandle handle, RasConnStatus& out) const {
  return m_connections.status(handle, out);
}

std::uint32_t PppdRas::hangUp(RasHandle handle) {
  auto r = m_connections.find(handle);
  if (!r) return RasError::InvalidHandle;
  auto d = findDial(handle);
  if (!d || d->done || !r->active()) {  // the dial has failed: what is left of it ends on its own
    m_connections.remove(handle);
    return 0;
  }
  if (d->hangingUp.exchange(true)) return 0;
  m_connections.update(handle, [](RasConnectionRecord& r) {
    r.notifier = nullptr;
    // A link being hung up is no longer usable, and must not read as up to whoever waits for its end.
    if (r.state == RASCS_Connected) r.state = RASCS_Interactive;
  });
  signalPppd(*d, SIGTERM);  // mode two: when pppd runs already; the dial's thread sends it otherwise
  armTimer(handle, m_config.hangUpGraceMs, true);
  return 0;
}

std::vector<RasConnection> PppdRas::enumConnections() const {
  std::vector<RasConnection> out;
  for (auto& c : m_connections.activeConnections()) {
    auto d = findDial(c.hrasconn);
    if (!d || !d->hangingUp) out.push_back(std::move(c));  // a connection being hung up is no longer listed
  }
  return out;
}

std::uint32_t PppdRas::getConnectionStatistics(RasHandle handle, RasStatistics& out) const {
  auto r = m_connections.find(handle);
  if (!r) return RasError::InvalidHandle;
  out = RasStatistics{};
  if (r->connectedAtMs < 0 || r->state != RASCS_Connected) return 0;
  RasInterfaceCounters c;
  if (!RasInterfaceCounters::read(m_config.sysClassNet, r->interfaceName, c)) return RasError::InvalidPortHandle;
  out.dwBytesXmited = static_cast<std::uint32_t>(c.txBytes);
  out.dwBytesRcved = static_cast<std::uint32_t>(c.rxBytes);
  out.dwConnectDuration = static_cast<std::uint32_t>(nowMs() - r->connectedAtMs);
  return 0;
}

std::uint32_t PppdRas::getProjection(RasHandle handle, RasPppIp& out) const {
  return m_connections.projection(handle, out);
}

}  // namespace varonel
