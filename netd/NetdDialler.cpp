/*
 * Carries out netd's dialler, registry, process and service requests. Each JSON request has its
 * members checked, then client ownership is checked, and the call is forwarded to Ras, Registry,
 * Processes or ServiceControl. Ownership lives in three maps: m_entries for phonebook entries a
 * client wrote, m_passwordOwners for entries whose password it stored, and m_handles for links it
 * dialled. close(connection) hangs up, deletes and forgets whatever that client held. Dial events
 * travel from Ras callbacks into a shared Events queue that also bumps an eventfd, which the
 * daemon polls before calling takeEvents. The links that are up are mirrored to a file, so a later
 * run can end them through endLeftovers.
 */
#include "netd/NetdDialler.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/RasEntryJson.h"
#include "platform/netd/NetdRasProtocol.h"

namespace varonel {

namespace {

using nlohmann::json;

// Compact output, with invalid UTF-8 replaced instead of throwing, so a reply that echoes a
// client's odd text is still produced.
std::string Reply(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// For example, Code(0) gives {"code":0}.
std::string Code(std::uint32_t code) {
  return Reply(json{{"code", code}});
}

// A text from a request, fit for one log line.
std::string Printable(const std::string& text) {
  // Keeps at most 80 bytes and turns control characters and DEL into '?', so request text cannot
  // break or fake a log line.
  std::string out;
  for (char c : text.substr(0, 80))
    out += static_cast<unsigned char>(c) < ' ' || c == 0x7F ? '?' : c;
  return out;
}

// The request holds "op" and exactly these members, each of the type its checker accepts.
struct Member {
  const char* name;
  enum Kind { Text, Number, Object } kind;
};

// Works in two passes. The first rejects any member other than "op" and the listed ones. The
// second requires every listed member with its kind: text of at most kMaxRasText bytes, an
// unsigned number no greater than the constant cap, or an object. Example:
// {"op":"rasman.read","name":"x","extra":1} fails with unexpected member "extra". An empty list
// accepts only "op".
bool Shape(const json& j, std::initializer_list<Member> members, std::string& why) {
  for (const auto& item : j.items()) {
    if (item.key() == "op") continue;
    bool known = false;
    for (const auto& m : members)
      known = known || item.key() == m.name;
    if (!known) {
      why = "unexpected member \"" + Printable(item.key()) + "\"";
      return false;
    }
  }
  for (const auto& m : members) {
    if (!j.contains(m.name)) {
      why = std::string("member \"") + m.name + "\" missing";
      return false;
    }
    const json& v = j.at(m.name);
    const bool fits = m.kind == Member::Text
                          ? v.is_string() && v.get_ref<const std::string&>().size() <= netd::kMaxRasText
                      : m.kind == Member::Number ? v.is_number_unsigned() && v.get<std::uint64_t>() <= 0xFFFFFFFFFFFFull
                                                 : v.is_object();
    if (!fits) {
      why = std::string("member \"") + m.name + "\" is not " +
            (m.kind == Member::Text     ? "a text of at most " + std::to_string(netd::kMaxRasText) + " bytes"
             : m.kind == Member::Number ? std::string("a number")
                                        : std::string("an object"));
      return false;
    }
  }
  return true;
}

// Called only after Shape has confirmed the member is a string, so neither at nor get throws here.
std::string Str(const json& j, const char* member) {
  return j.at(member).get<std::string>();
}

// An entry name that is a file name of the phonebook: no path, no option, nothing hidden.
bool EntryName(const json& j, const char* member, std::string& out) {
  // On top of IsValidRasEntryName, a leading '-' is refused so the name cannot pass for a
  // command-line option.
  out = Str(j, member);
  return IsValidRasEntryName(out) && out[0] != '-';
}

}  // namespace

// Held through a shared_ptr that every dial callback copies, so the queue lives as long as any
// callback that can still push into it. The mutex guards waiting between push and takeEvents.
struct NetdDialler::Events {
  // A non-blocking counter: each push adds one and takeEvents reads it back to zero. If eventfd
  // fails, fd stays -1.
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, std::string>> waiting;
  ~Events() {
    if (fd >= 0) ::close(fd);
  }
  void push(std::uint64_t connection, const RasDialEvent& event) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The reply line is built at push time and tagged with the id of the connection that
      // dialled.
      waiting.emplace_back(connection, Reply(json{{"event", netd::EventJson(event)}}));
    }
    const std::uint64_t one = 1;
    // The write result is ignored; the event is already queued and goes out with the next wakeup.
    [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
  }
};

NetdDialler::NetdDialler(Ras& ras, Registry& registry, Processes& processes, ServiceControl& services, Log& log,
                         std::string linksFile, EndLeftover endLeftover)
    : m_ras(ras),
      m_registry(registry),
      m_processes(processes),
      m_services(services),
      m_log(log),
      m_linksFile(std::move(linksFile)),
      m_endLeftover(std::move(endLeftover)),
      m_events(std::make_shared<Events>()) {}

// Hangs up every link still tracked and then saves the now empty list, so the file shows nothing
// left up after a normal end.
NetdDialler::~NetdDialler() {
  for (const auto& [handle, link] : m_handles)
    m_ras.hangUp(handle);
  m_handles.clear();
  saveLinks();
}

// One entry name per line, the format endLeftovers reads back.
void NetdDialler::saveLinks() {
  if (m_linksFile.empty()) return;
  std::string text;
  for (const auto& [handle, link] : m_handles)
    text += link.entry + "\n";  // entry names hold no line breaks
  // Written aside and renamed over: the file is the old list or the new one, never half of one.
  const std::string aside = m_linksFile + ".new";
  const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool written =
      fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  // On failure the previous file stays as it was and the aside copy is removed.
  if (!written || ::rename(aside.c_str(), m_linksFile.c_str()) != 0) {
    m_log.failure("writing the list of links up " + m_linksFile, std::strerror(errno));
    ::unlink(aside.c_str());
  }
}

// Reads the list left by an earlier run and hands each valid entry name to m_endLeftover; other
// lines are skipped. It counts the names the callback reports as ended, then overwrites the file
// with the links this run holds.
int NetdDialler::endLeftovers() {
  if (m_linksFile.empty()) return 0;
  std::ifstream in(m_linksFile);
  int ended = 0;
  for (std::string entry; std::getline(in, entry);) {
    if (!IsValidRasEntryName(entry)) continue;
    if (m_endLeftover && m_endLeftover(entry)) ++ended;
  }
  if (ended) m_log.write("ended " + std::to_string(ended) + " link(s) left up by an earlier run");
  saveLinks();
  return ended;
}

int NetdDialler::eventFd() const {
  return m_events->fd;
}

// Reading resets the counter, and a failed read on an empty counter is harmless. The queue is
// swapped out under the lock, so each event is returned once. An event pushed between the read and
// the lock comes back now and leaves one wakeup that later yields an empty list.
std::vector<std::pair<std::uint64_t, std::string>> NetdDialler::takeEvents() {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto n = ::read(m_events->fd, &count, sizeof count);
  std::lock_guard<std::mutex> lock(m_events->mutex);
  return std::exchange(m_events->waiting, {});
}

// Empty when nobody holds the name or this connection does; callers treat any non-empty result as
// the reason for refusal.
std::string NetdDialler::heldElsewhere(std::uint64_t connection, const std::string& name) const {
  const auto it = m_entries.find(name);
  return it != m_entries.end() && it->second != connection ? "the entry is held by another client" : "";
}

bool NetdDialler::ownsHandle(std::uint64_t connection, RasHandle handle) const {
  const auto it = m_handles.find(handle);
  return it != m_handles.end() && it->second.connection == connection;
}

// Returns nullopt for an op it does not recognise, so the caller can answer it another way. Every
// op starting with "ras." goes to ras(), which always answers, even for unknown ones.
std::optional<std::string> NetdDialler::handle(std::uint64_t connection, const std::string& who, const std::string& op,
                                               const json& j) {
  std::string why;
  auto refused = [&]() {
    m_log.write(who + ": refused " + Printable(op) + ": " + Printable(why));
    return Reply(json{{"error", op + ": " + why}});
  };
  // rfind starting at position 0 works as a prefix test.
  if (op.rfind("ras.", 0) == 0) {
    std::string reply = ras(connection, who, op, j);
    return reply;
  }
  if (op == "rasman.read") {
    if (!Shape(j, {{"name", Member::Text}}, why)) return refused();
    if (!netd::IsRasManValue(Str(j, "name"))) {
      why = "\"name\" is not a value the helper keeps";
      return refused();
    }
    const auto value = m_registry.readInteger(Hive::LocalMachine, netd::kRasManKey, Str(j, "name"));
    // A value that is absent from the registry is answered as null.
    return Reply(json{{"value", value ? json(*value) : json(nullptr)}});
  }
  if (op == "rasman.write") {
    if (!Shape(j, {{"name", Member::Text}, {"value", Member::Number}}, why)) return refused();
    // Shape allows numbers up to its cap; this narrows the value to 0 or 1, so the uint32
    // conversion below is exact.
    if (!netd::IsRasManValue(Str(j, "name")) || j.at("value").get<std::uint64_t>() > 1) {
      why = "only ProhibitIpSec, 0 or 1, is kept by the helper";
      return refused();
    }
    const auto value = j.at("value").get<std::uint32_t>();
    const bool written = m_registry.openKey(Hive::LocalMachine, netd::kRasManKey, true) &&
                         m_registry.writeInteger(Hive::LocalMachine, netd::kRasManKey, Str(j, "name"), value);
    if (written) {
      m_log.write(who + ": " + Printable(Str(j, "name")) + " set to " + std::to_string(value));
    } else {
      m_log.failure(who + ": setting " + Printable(Str(j, "name")), m_registry.lastError());
    }
    return Reply(json{{"written", written}});
  }
  if (op == "process.terminate") {
    if (!Shape(j, {{"pid", Member::Number}}, why)) return refused();
    const auto pid = j.at("pid").get<std::uint64_t>();
    bool daemon = false;
    // Pids 0 and 1 and anything above the largest positive 32-bit value are never looked up.
    // Otherwise a process must be listed with both this pid and the L2TP daemon's executable name,
    // which also makes the narrowing cast below exact.
    if (pid > 1 && pid <= 0x7FFFFFFF) {
      for (const auto& p : m_processes.list())
        daemon = daemon || (p.pid == pid && p.exeName == netd::kL2tpDaemon);
    }
    if (!daemon) {
      why = "process " + std::to_string(pid) + " is not the L2TP daemon";
      return refused();
    }
    const bool ended = m_processes.terminate(static_cast<std::uint32_t>(pid));
    m_log.write(who + ": " + (ended ? "ended" : "could not end") + " the L2TP daemon (process " + std::to_string(pid) +
                ")");
    return Reply(json{{"ended", ended}});
  }
  if (op == "service.start") {
    if (!Shape(j, {{"name", Member::Text}}, why)) return refused();
    if (Str(j, "name") != netd::kL2tpDaemon) {
      why = "the helper starts the L2TP daemon's service only";
      return refused();
    }
    const bool started = m_services.start(netd::kL2tpDaemon);
    m_log.write(who + ": " + (started ? "started" : "could not start") + " the service " + netd::kL2tpDaemon);
    return Reply(json{{"started", started}});
  }
  return std::nullopt;
}

// Always yields a reply. Bad member sets, refusals and unknown ops become logged error lines,
// while an entry name that fails EntryName is answered with the InvalidName code instead.
std::string NetdDialler::ras(std::uint64_t connection, const std::string& who, const std::string& op, const json& j) {
  std::string why;
  auto refused = [&]() {
    m_log.write(who + ": refused " + Printable(op) + ": " + Printable(why));
    return Reply(json{{"error", op + ": " + why}});
  };
  std::string name;
  if (op == "ras.entry.set") {
    RasEntry entry;
    if (!Shape(j, {{"name", Member::Text}, {"entry", Member::Object}}, why)) return refused();
    if (!EntryName(j, "name", name)) return Code(RasError::InvalidName);
    // The entry's serialised size is capped at 8192 bytes before it is converted into a RasEntry.
    if (j.at("entry").dump().size() > 8192 || !RasEntryFromJson(j.at("entry"), entry)) {
      why = "\"entry\" is not a phonebook entry";
      return refused();
    }
    // An empty server is allowed; a non-empty one must pass ValidServerName.
    if (!entry.szLocalPhoneNumber.empty() && !netd::ValidServerName(entry.szLocalPhoneNumber)) {
      why = "the entry's server is neither a dotted IPv4 address nor a host name";
      return refused();
    }
    // A client may rewrite its own entry or an unclaimed one, and only a successful write claims
    // the entry.
    if (why = heldElsewhere(connection, name); !why.empty()) return refused();
    const auto code = m_ras.setEntryProperties(name, entry);
    if (code == 0) m_entries[name] = connection;
    m_log.write(who + ": entry " + name + " written" + (code ? ", failed with " + std::to_string(code) : ""));
    return Code(code);
  }
  if (op == "ras.entry.get" || op == "ras.entry.validate" || op == "ras.entry.delete") {
    if (!Shape(j, {{"name", Member::Text}}, why)) return refused();
    name = Str(j, "name");
    if (!EntryName(j, "name", name)) return Code(RasError::InvalidName);
    // Validate and get need no ownership; delete, below, does.
    if (op == "ras.entry.validate") return Code(m_ras.validateEntryName(name));
    if (op == "ras.entry.get") {
      RasEntry entry;
      const auto code = m_ras.getEntryProperties(name, entry);
      return Reply(json{{"code", code}, {"entry", code ? json::object() : RasEntryToJson(entry)}});
    }
    if (why = heldElsewhere(connection, name); !why.empty()) return refused();
    const auto code = m_ras.deleteEntry(name);
    // A not-found answer also clears the claims, so a stale claim cannot block other clients.
    if (code == 0 || code == RasError::CannotFindPhonebookEntry) {
      m_entries.erase(name);
      m_passwordOwners.erase(name);
    }
    if (code == 0) m_log.write(who + ": entry " + name + " deleted");
    return Code(code);
  }
  if (op == "ras.credentials.set") {
    if (!Shape(j,
               {{"name", Member::Text},
                {"mask", Member::Number},
                {"user", Member::Text},
                {"password", Member::Text},
                {"domain", Member::Text}},
               why)) {
      return refused();
    }
    if (!EntryName(j, "name", name)) return Code(RasError::InvalidName);
    if (why = heldElsewhere(connection, name); !why.empty()) return refused();
    RasCredentials c;
    // Only the low 32 bits of the mask are kept.
    c.dwMask = static_cast<std::uint32_t>(j.at("mask").get<std::uint64_t>() & 0xFFFFFFFFu);
    c.szUserName = Str(j, "user");
    c.szPassword = Str(j, "password");
    c.szDomain = Str(j, "domain");
    const auto code = m_ras.setCredentials(name, c);
    // Only a successfully stored password claims the entry for credentials.get; storing just a
    // user or domain claims nothing.
    if (code == 0 && (c.dwMask & RASCM_Password)) m_passwordOwners[name] = connection;
    m_log.write(who + ": credentials of entry " + name + " stored" +
                (code ? ", failed with " + std::to_string(code) : ""));
    return Code(code);
  }
  if (op == "ras.credentials.get") {
    if (!Shape(j, {{"name", Member::Text}}, why)) return refused();
    if (!EntryName(j, "name", name)) return Code(RasError::InvalidName);
    RasCredentials c;
    const auto code = m_ras.getCredentials(name, c);
    if (code) return Code(code);
    const auto owner = m_passwordOwners.find(name);
    // Other clients still see the user and domain, but the password is emptied and its mask bit
    // cleared.
    if (owner == m_passwordOwners.end() || owner->second != connection) {
      c.szPassword.clear();
      c.dwMask &= ~RASCM_Password;
    }
    return Reply(json{
        {"code", 0}, {"mask", c.dwMask}, {"user", c.szUserName}, {"password", c.szPassword}, {"domain", c.szDomain}});
  }
  if (op == "ras.dial") {
    if (!Shape(j,
               {{"entry", Member::Text},
                {"phone", Member::Text},
                {"user", Member::Text},
                {"password", Member::Text},
                {"domain", Member::Text}},
               why)) {
      return refused();
    }
    if (!EntryName(j, "entry", name)) return Code(RasError::InvalidName);
    const std::string phone = Str(j, "phone");
    if (!phone.empty() && !netd::ValidServerName(phone)) {
      why = "\"phone\" is neither a dotted IPv4 address nor a host name";
      return refused();
    }
    if (why = heldElsewhere(connection, name); !why.empty()) return refused();
    RasDialParams params{name, phone, Str(j, "user"), Str(j, "password"), Str(j, "domain")};
    RasHandle handle = 0;
    // The callback captures a copy of the shared queue and the connection id rather than this, so
    // its events are routed by connection.
    const auto events = m_events;
    const auto code = m_ras.dial(
        params, [events, connection](const RasDialEvent& event) { events->push(connection, event); }, handle);
    // Only a successful dial records the link and rewrites the links file.
    if (code == 0) {
      m_handles[handle] = Link{connection, name};
      saveLinks();
    }
    m_log.write(who + ": dialling entry " + name + (phone.empty() ? "" : " (server " + phone + ")") +
                (code ? ": failed with " + std::to_string(code) : ": link " + std::to_string(handle)));
    // The handle reads 0 whenever the dial failed.
    return Reply(json{{"code", code}, {"handle", code ? 0 : handle}});
  }
  if (op == "ras.connections") {
    if (!Shape(j, {}, why)) return refused();
    json list = json::array();
    for (const auto& c : m_ras.enumConnections()) {
      // Lists only the links this client dialled, even though Ras reports all of them.
      if (ownsHandle(connection, c.hrasconn)) list.push_back(netd::ConnectionJson(c));
    }
    return Reply(json{{"code", 0}, {"connections", std::move(list)}});
  }
  if (op == "ras.status" || op == "ras.hangup" || op == "ras.statistics" || op == "ras.projection") {
    if (!Shape(j, {{"handle", Member::Number}}, why)) return refused();
    const RasHandle handle = j.at("handle").get<RasHandle>();
    // Another client's link is no link of this one.
    if (!ownsHandle(connection, handle)) return Code(RasError::InvalidHandle);
    if (op == "ras.status") {
      RasConnStatus s;
      const auto code = m_ras.getConnectStatus(handle, s);
      json reply = netd::StatusJson(s);
      reply["code"] = code;
      return Reply(reply);
    }
    if (op == "ras.hangup") {
      const auto code = m_ras.hangUp(handle);
      // The link is forgotten even when hangUp returns an error code.
      m_handles.erase(handle);
      saveLinks();
      m_log.write(who + ": hanging up link " + std::to_string(handle));
      return Code(code);
    }
    if (op == "ras.statistics") {
      RasStatistics s;
      const auto code = m_ras.getConnectionStatistics(handle, s);
      json reply = netd::StatisticsJson(s);
      reply["code"] = code;
      return Reply(reply);
    }
    // The one op left at this point is ras.projection.
    RasPppIp p;
    const auto code = m_ras.getProjection(handle, p);
    json reply = netd::ProjectionJson(p);
    reply["code"] = code;
    return Reply(reply);
  }
  why = "unknown request";
  return refused();
}

// Runs in three steps. The client's links are hung up, with the file saved once. Then the entries
// it wrote are deleted together with their password claims. Last, its password claims on entries
// it did not write are dropped. Example: a client wrote entry A and stored a password on unclaimed
// entry B. A is deleted, but B stays and only its claim goes.
void NetdDialler::close(std::uint64_t connection, const std::string& who) {
  bool hungUp = false;
  for (auto it = m_handles.begin(); it != m_handles.end();) {
    if (it->second.connection != connection) {
      ++it;
      continue;
    }
    m_log.write(who + ": gone with link " + std::to_string(it->first) + " up; hanging it up");
    m_ras.hangUp(it->first);
    it = m_handles.erase(it);
    hungUp = true;
  }
  if (hungUp) saveLinks();
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (it->second != connection) {
      ++it;
      continue;
    }
    m_ras.deleteEntry(it->first);
    m_log.write(who + ": entry " + it->first + " and its credentials deleted");
    m_passwordOwners.erase(it->first);
    it = m_entries.erase(it);
  }
  for (auto it = m_passwordOwners.begin(); it != m_passwordOwners.end();)
    it = it->second == connection ? m_passwordOwners.erase(it) : std::next(it);
}

}  // namespace varonel
