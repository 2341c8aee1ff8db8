#include "platform/linux/PppdRas.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/RasInterfaceCounters.h"
#include "platform/linux/PppdRasOptions.h"
#include "platform/linux/PppdRasProgress.h"

namespace varonel {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

PppdRas::PppdRas(PppdRasConfig config) : PhonebookRas(config), m_config(std::move(config)) {}

PppdRas::~PppdRas() {
  std::map<RasHandle, std::shared_ptr<Dial>> dials;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    dials.swap(m_dials);
  }
  for (auto& [handle, d] : dials) {
    m_connections.remove(handle);
    d->hangingUp = true;
    if (d->child) d->child->signalGroup(SIGTERM);
    if (d->child == nullptr && !d->done) sendControl(PppdRasOptions::xl2tpdHangUpCommands(d->entryName));
  }
  for (auto& [handle, d] : dials)
    if (d->thread.joinable()) d->thread.join();
  if (m_xl2tpd) {
    m_xl2tpd->signalGroup(SIGTERM);
    m_xl2tpd->wait();
  }
}

void PppdRas::reapFinished() {
  std::vector<std::shared_ptr<Dial>> finished;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_dials.begin(); it != m_dials.end();) {
      if (it->second->done && !m_connections.find(it->first)) {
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

std::uint32_t PppdRas::dial(const RasDialParams& params, RasNotifier notifier, RasHandle& handle) {
  reapFinished();
  RasEntry entry;
  if (std::uint32_t rc = m_phonebook.getEntry(params.szEntryName, entry)) return rc;
  if (m_connections.isDialling(params.szEntryName)) return RasError::DialAlreadyInProgress;
  std::string server = params.szPhoneNumber.empty() ? entry.szLocalPhoneNumber : params.szPhoneNumber;
  if (!PppdRasOptions::isSafeServer(server)) return RasError::InvalidParameter;
  if (server != entry.szLocalPhoneNumber) {
    entry.szLocalPhoneNumber = server;  // the peers file names the server; dial this one
    if (std::uint32_t rc = m_phonebook.setEntry(params.szEntryName, entry)) return rc;
  }
  if (std::uint32_t rc = m_phonebook.writeSecrets(params.szEntryName, params.szUserName, params.szPassword)) return rc;

  auto d = std::make_shared<Dial>();
  d->entryName = params.szEntryName;
  d->server = server;
  if (!entry.isL2tp()) {
    d->child = std::make_unique<ChildProcess>();
    std::string error;
    if (!d->child->start(PppdRasOptions::pppdArguments(m_config, params.szEntryName), error))
      return RasError::DeviceNotAvailable;
  }
  RasConnectionRecord record;
  record.entryName = params.szEntryName;
  record.entry = entry;
  record.phoneNumber = server;
  record.notifier = std::move(notifier);
  handle = m_connections.add(std::move(record));
  RasHandle h = handle;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_dials[h] = d;
  d->thread = std::thread([this, h, d, modeTwo = entry.isL2tp()] {
    m_connections.report(h, RASCS_OpenPort);
    m_connections.report(h, RASCS_PortOpened);
    m_connections.report(h, RASCS_ConnectDevice);
    if (modeTwo)
      runModeTwo(h, *d);
    else
      runModeOne(h, *d);
    d->done = true;
  });
  return 0;
}

void PppdRas::follow(RasHandle handle, PppdRasProgress& progress, const std::string& line) {
  bool wasConnected = progress.connected();
  for (std::uint32_t state : progress.feed(line)) {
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

void PppdRas::finish(RasHandle handle, const PppdRasProgress& progress, std::uint32_t error) {
  if (progress.connected()) {
    m_connections.update(handle, [](RasConnectionRecord& r) {
      if (r.active()) r.state = RASCS_Disconnected;
    });
  } else {
    m_connections.report(handle, progress.lastState(), error ? error : RasError::ConnectionNotEstablished);
  }
}

void PppdRas::runModeOne(RasHandle handle, Dial& dial) {
  PppdRasProgress progress;
  std::int64_t killAt = -1;
  std::vector<std::string> lines;
  for (bool open = true; open;) {
    lines.clear();
    open = dial.child->readLines(lines, 100);
    for (const auto& line : lines)
      follow(handle, progress, line);
    if (dial.hangingUp) {
      if (killAt < 0) killAt = nowMs() + m_config.hangUpGraceMs;
      if (nowMs() >= killAt) dial.child->signalGroup(SIGKILL);
    }
  }
  int status = dial.child->wait();
  if (dial.hangingUp) return;
  finish(handle, progress, PppdRasOptions::exitCodeToRasError(status));
}

bool PppdRas::ensureXl2tpd() {
  struct stat st {};
  if (::stat(m_config.xl2tpdControl.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return true;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_xl2tpd) {
      const std::string conf = m_config.stateDir + "/xl2tpd.conf";
      PppdRasPhonebook::writeFile(conf, "[global]\n", 0600);
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(m_config.xl2tpdControl).parent_path(), ec);
      auto child = std::make_unique<ChildProcess>();
      std::string error;
      if (!child->start({m_config.xl2tpd, "-D", "-c", conf, "-C", m_config.xl2tpdControl}, error)) return false;
      m_xl2tpd = std::move(child);
    }
  }
  for (int i = 0; i < 60; ++i) {
    if (::stat(m_config.xl2tpdControl.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool PppdRas::sendControl(const std::vector<std::string>& commands) {
  int fd = ::open(m_config.xl2tpdControl.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  for (const auto& c : commands) {
    std::string line = c + "\n";
    ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ok;
  }
  ::close(fd);
  return ok;
}

void PppdRas::runModeTwo(RasHandle handle, Dial& dial) {
  const std::string log = PppdRasOptions::logFilePath(m_config, dial.entryName);
  PppdRasPhonebook::writeFile(log, "", 0600);
  if (!ensureXl2tpd() || !sendControl(PppdRasOptions::xl2tpdConnectCommands(m_config, dial.entryName, dial.server))) {
    m_connections.report(handle, RASCS_ConnectDevice, RasError::DeviceNotAvailable);
    return;
  }
  PppdRasProgress progress;
  std::ifstream in(log);
  std::string pending;
  while (!dial.hangingUp && !progress.terminated()) {
    std::string chunk;
    char buf[1024];
    in.clear();
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
      chunk.append(buf, static_cast<std::size_t>(in.gcount()));
    pending += chunk;
    for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
      follow(handle, progress, pending.substr(0, nl));
      pending.erase(0, nl + 1);
    }
    if (!progress.connected() && progress.failure()) break;
    if (chunk.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (dial.hangingUp) return;
  sendControl(PppdRasOptions::xl2tpdHangUpCommands(dial.entryName));
  finish(handle, progress, progress.failure());
}

std::uint32_t PppdRas::getConnectStatus(RasHandle handle, RasConnStatus& out) const {
  return m_connections.status(handle, out);
}

std::uint32_t PppdRas::hangUp(RasHandle handle) {
  auto r = m_connections.find(handle);
  if (!r || !m_connections.remove(handle)) return RasError::InvalidHandle;
  std::shared_ptr<Dial> d;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_dials.find(handle);
    if (it != m_dials.end()) d = it->second;
  }
  if (!d) return 0;
  d->hangingUp = true;
  if (d->child)
    d->child->signalGroup(SIGTERM);
  else
    sendControl(PppdRasOptions::xl2tpdHangUpCommands(d->entryName));
  return 0;
}

std::vector<RasConnection> PppdRas::enumConnections() const {
  return m_connections.activeConnections();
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
