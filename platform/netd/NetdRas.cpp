/*
 * Carries out RAS phonebook and dialling calls, the RasMan registry values, process ends and
 * service starts by sending JSON requests over a shared NetdConnection. ask turns each reply into
 * a 32-bit code and gives the caller's fallback when the helper is unreachable or answers with an
 * error. Dial progress arrives as events on the connection's reader thread, and Shared routes each
 * one to the notifier registered under its handle. dial and hangUp add and remove those notifiers
 * under Shared's mutex. NetdRasManRegistry passes everything to an inner registry except values of
 * the RasMan key, which the helper keeps.
 */
#include "platform/netd/NetdRas.h"

#include <nlohmann/json.hpp>

#include "platform/RasEntryJson.h"
#include "platform/netd/NetdRasProtocol.h"

namespace varonel {

namespace {

using nlohmann::json;

std::uint32_t Code(const json& reply, std::uint32_t fallback) {
  // A missing or non-unsigned code, or one wider than 32 bits, yields fallback.
  if (!reply.contains("code") || !reply.at("code").is_number_unsigned()) return fallback;
  const auto code = reply.at("code").get<std::uint64_t>();
  return code > 0xFFFFFFFFu ? fallback : static_cast<std::uint32_t>(code);
}

std::string Text(const json& reply, const char* member) {
  // A missing or non-text member reads as empty.
  return reply.contains(member) && reply.at(member).is_string() ? reply.at(member).get<std::string>() : std::string();
}

}  // namespace

// Kept in a shared_ptr that the event handler reaches only through a weak_ptr, so a handler call
// racing the destructor either keeps Shared alive or finds it gone.
struct NetdRas::Shared {
  std::mutex mutex;
  std::map<RasHandle, RasNotifier> notifiers;
  RasNotifier dialling;  // the notifier of the dial request in flight: its first events may precede its reply

  // Runs on the connection's reader thread; events that ReadEvent does not accept are dropped.
  void deliver(const json& event) {
    RasDialEvent e;
    if (!netd::ReadEvent(event, e)) return;
    RasNotifier target;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = notifiers.find(e.handle);
      // An event for a handle not registered yet, while a dial is in flight, is taken as that
      // dial's: its notifier is stored under the handle so later events and dial's emplace agree.
      // Outside a dial such an event is dropped.
      if (it == notifiers.end() && dialling) it = notifiers.emplace(e.handle, dialling).first;
      if (it == notifiers.end()) return;
      target = it->second;
    }
    // The notifier is a copy called after the lock is released, so however long it runs it does
    // not hold up dial or hangUp on the mutex.
    if (target) target(e);
  }
};

NetdRas::NetdRas(std::shared_ptr<NetdConnection> connection)
    : m_c(std::move(connection)), m_shared(std::make_shared<Shared>()) {
  m_c->setEventHandler([weak = std::weak_ptr<Shared>(m_shared)](const json& event) {
    if (auto shared = weak.lock()) shared->deliver(event);
  });
}

// Clearing the handler stops new events from reaching Shared, since the shared connection can
// outlive this object.
NetdRas::~NetdRas() {
  m_c->setEventHandler(nullptr);
}

std::uint32_t NetdRas::ask(const json& request, std::uint32_t fallback, json* reply) const {
  const auto r = m_c->call(request);
  // An {"error": text} reply counts as failure even if it also carries a code; reply is filled
  // only when the call gets past this check.
  if (!r || (r->contains("error") && r->at("error").is_string())) return fallback;
  if (reply) *reply = *r;
  return Code(*r, fallback);
}

std::uint32_t NetdRas::setEntryProperties(const std::string& name, const RasEntry& entry) {
  return ask(json{{"op", "ras.entry.set"}, {"name", name}, {"entry", RasEntryToJson(entry)}},
             RasError::CannotOpenPhonebook);
}

std::uint32_t NetdRas::getEntryProperties(const std::string& name, RasEntry& out) const {
  json reply;
  const auto code = ask(json{{"op", "ras.entry.get"}, {"name", name}}, RasError::CannotOpenPhonebook, &reply);
  if (code) return code;
  RasEntry entry;
  // out is written only after the entry has parsed, so it is untouched on any failure.
  if (!reply.contains("entry") || !RasEntryFromJson(reply.at("entry"), entry)) return RasError::CannotOpenPhonebook;
  out = entry;
  return 0;
}

std::uint32_t NetdRas::validateEntryName(const std::string& name) const {
  return ask(json{{"op", "ras.entry.validate"}, {"name", name}}, RasError::CannotOpenPhonebook);
}

std::uint32_t NetdRas::deleteEntry(const std::string& name) {
  return ask(json{{"op", "ras.entry.delete"}, {"name", name}}, RasError::CannotOpenPhonebook);
}

std::uint32_t NetdRas::setCredentials(const std::string& entryName, const RasCredentials& c) {
  return ask(json{{"op", "ras.credentials.set"},
                  {"name", entryName},
                  {"mask", c.dwMask},
                  {"user", c.szUserName},
                  {"password", c.szPassword},
                  {"domain", c.szDomain}},
             RasError::CannotOpenPhonebook);
}

std::uint32_t NetdRas::getCredentials(const std::string& entryName, RasCredentials& out) const {
  json reply;
  const auto code =
      ask(json{{"op", "ras.credentials.get"}, {"name", entryName}}, RasError::CannotOpenPhonebook, &reply);
  if (code) return code;
  // The mask is required; user, password and domain read as empty when absent.
  if (!reply.contains("mask") || !reply.at("mask").is_number_unsigned()) return RasError::CannotOpenPhonebook;
  out.dwMask = reply.at("mask").get<std::uint32_t>();
  out.szUserName = Text(reply, "user");
  out.szPassword = Text(reply, "password");
  out.szDomain = Text(reply, "domain");
  return 0;
}

std::uint32_t NetdRas::dial(const RasDialParams& params, RasNotifier notifier, RasHandle& handle) {
  // One dial at a time, since Shared holds only a single dialling notifier.
  std::lock_guard<std::mutex> dialLock(m_dialMutex);
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    // Set before the request goes out, because events for the new handle can reach the reader
    // thread before the reply does.
    m_shared->dialling = notifier;
  }
  json reply;
  const auto code = ask(json{{"op", "ras.dial"},
                             {"entry", params.szEntryName},
                             {"phone", params.szPhoneNumber},
                             {"user", params.szUserName},
                             {"password", params.szPassword},
                             {"domain", params.szDomain}},
                        RasError::DeviceNotAvailable, &reply);
  // Clearing dialling and registering the notifier under one hold of the lock leaves no gap in
  // which an event for the new handle would be dropped.
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->dialling = nullptr;
  if (code) return code;
  // Handle 0 is refused along with a missing or non-unsigned one.
  if (!reply.contains("handle") || !reply.at("handle").is_number_unsigned() || reply.at("handle") == 0) {
    return RasError::DeviceNotAvailable;
  }
  handle = reply.at("handle").get<RasHandle>();
  m_shared->notifiers.emplace(handle, std::move(notifier));  // kept when an early event put it there already
  return 0;
}

template <typename Record>
std::uint32_t NetdRas::askLink(const char* op, RasHandle handle, Record& out,
                               bool (*read)(const json&, Record&)) const {
  json reply;
  // Each link query sends only op and handle; read parses the whole reply, and out changes only
  // when it succeeds.
  const auto code = ask(json{{"op", op}, {"handle", handle}}, RasError::DeviceNotAvailable, &reply);
  if (code) return code;
  Record record;
  if (!read(reply, record)) return RasError::DeviceNotAvailable;
  out = record;
  return 0;
}

std::uint32_t NetdRas::getConnectStatus(RasHandle handle, RasConnStatus& out) const {
  return askLink("ras.status", handle, out, netd::ReadStatus);
}

std::uint32_t NetdRas::hangUp(RasHandle handle) {
  const auto code = ask(json{{"op", "ras.hangup"}, {"handle", handle}}, RasError::DeviceNotAvailable);
  // InvalidHandle means the helper no longer knows the link, so its notifier is dropped as on
  // success; after other errors it stays for later events.
  if (code == 0 || code == RasError::InvalidHandle) {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->notifiers.erase(handle);
  }
  return code;
}

std::vector<RasConnection> NetdRas::enumConnections() const {
  json reply;
  std::vector<RasConnection> out;
  // Any failure gives an empty list; entries that ReadConnection refuses are skipped rather than
  // failing the whole list.
  if (ask(json{{"op", "ras.connections"}}, RasError::DeviceNotAvailable, &reply)) return out;
  if (!reply.contains("connections") || !reply.at("connections").is_array()) return out;
  for (const auto& j : reply.at("connections")) {
    RasConnection c;
    if (netd::ReadConnection(j, c)) out.push_back(std::move(c));
  }
  return out;
}

std::uint32_t NetdRas::getConnectionStatistics(RasHandle handle, RasStatistics& out) const {
  return askLink("ras.statistics", handle, out, netd::ReadStatistics);
}

std::uint32_t NetdRas::getProjection(RasHandle handle, RasPppIp& out) const {
  return askLink("ras.projection", handle, out, netd::ReadProjection);
}

NetdRasManRegistry::NetdRasManRegistry(std::unique_ptr<Registry> inner, std::shared_ptr<NetdConnection> connection)
    : m_inner(std::move(inner)), m_c(std::move(connection)) {}

bool NetdRasManRegistry::isRasManKey(Hive hive, const std::string& key) {
  // Only under LocalMachine; both names are canonicalised so spellings that CanonicalRegistryKey
  // treats as equal match.
  return hive == Hive::LocalMachine && CanonicalRegistryKey(key) == CanonicalRegistryKey(netd::kRasManKey);
}

// The key is there for the client whenever the helper answers.
bool NetdRasManRegistry::keyExists(Hive hive, const std::string& key) const {
  if (!isRasManKey(hive, key)) return m_inner->keyExists(hive, key);
  // Any reply, an error reply included, counts as the key being present.
  return m_c->call(json{{"op", "rasman.read"}, {"name", "ProhibitIpSec"}}).has_value();
}

bool NetdRasManRegistry::createKey(Hive hive, const std::string& key) {
  if (!isRasManKey(hive, key)) return m_inner->createKey(hive, key);
  // The helper's key cannot be created, only found; the result says whether the helper answers.
  return keyExists(hive, key);
}

// Deleting keys and values and listing names all go to the inner registry, the RasMan key
// included.
bool NetdRasManRegistry::deleteKey(Hive hive, const std::string& key) {
  return m_inner->deleteKey(hive, key);
}

std::optional<RegValue> NetdRasManRegistry::readValue(Hive hive, const std::string& key,
                                                      const std::string& name) const {
  // Names that IsRasManValue does not accept are read from the inner registry even under the
  // RasMan key.
  if (!isRasManKey(hive, key) || !netd::IsRasManValue(name)) return m_inner->readValue(hive, key, name);
  const auto reply = m_c->call(json{{"op", "rasman.read"}, {"name", name}});
  // Any failure here gives nullopt without setting m_lastError.
  if (!reply || !reply->contains("value") || !reply->at("value").is_number_unsigned()) return std::nullopt;
  return RegValue::ofInteger(reply->at("value").get<std::uint32_t>());
}

bool NetdRasManRegistry::writeValue(Hive hive, const std::string& key, const std::string& name, const RegValue& value) {
  if (!isRasManKey(hive, key) || !netd::IsRasManValue(name)) return m_inner->writeValue(hive, key, name, value);
  std::string why;
  // The helper stores integers only, so other types fail before any request is sent.
  if (value.type != RegValue::Type::Integer) {
    why = "the network helper keeps " + name + " as an integer only";
  } else if (const auto reply = m_c->call(json{{"op", "rasman.write"}, {"name", name}, {"value", value.number}})) {
    // Only a boolean true counts as stored; an error reply's text becomes why, and any other reply
    // gets a general sentence.
    if (reply->contains("written") && reply->at("written") == true) return true;
    why = reply->contains("error") ? Text(*reply, "error") : "the network helper could not store " + name;
  } else {
    // call gave nullopt, so the connection's sentence says why the helper cannot be reached.
    why = m_c->problem();
  }
  // Once set, this sentence is what lastError reports instead of the inner registry's.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastError = why;
  return false;
}

bool NetdRasManRegistry::deleteValue(Hive hive, const std::string& key, const std::string& name) {
  return m_inner->deleteValue(hive, key, name);
}

std::vector<std::string> NetdRasManRegistry::valueNames(Hive hive, const std::string& key) const {
  return m_inner->valueNames(hive, key);
}

std::string NetdRasManRegistry::lastError() const {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_lastError.empty()) return m_lastError;
  }
  return m_inner->lastError();
}

bool NetdProcesses::terminate(std::uint32_t pid) {
  const auto reply = m_c->call(json{{"op", "process.terminate"}, {"pid", pid}});
  // False both when the helper cannot be reached and when it answers without "ended" set to true.
  return reply && reply->contains("ended") && reply->at("ended") == true;
}

bool NetdServiceControl::start(const std::string& name) {
  const auto reply = m_c->call(json{{"op", "service.start"}, {"name", name}});
  // False both when the helper cannot be reached and when it answers without "started" set to
  // true.
  return reply && reply->contains("started") && reply->at("started") == true;
}

}  // namespace varonel
