/*
 * Reads and writes the sim network as JSON, and decides how a dial into it ends. parse checks each
 * member's JSON type through readMember and readServer. It builds the whole network in a local
 * value, so a refused document leaves out unchanged. load and save wrap parse and serialise with
 * file access. decide looks a server up by the dialled phone number, then applies the answer flag,
 * the mode-two IPsec rule, the account list and the server's own failure code, in that order.
 */
#include "platform/sim/SimNetwork.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace varonel {

namespace {

using nlohmann::json;

// Copies member name of j into field when it is present; an absent member keeps the field's
// default and still succeeds. A failed type check is thrown and turned into a reason naming the
// member, so the caller only needs the bool.
template <typename T>
bool readMember(const json& j, const char* name, T& field, std::string& reason) {
  auto it = j.find(name);
  if (it == j.end()) return true;
  try {
    if constexpr (std::is_same_v<T, bool>) {
      if (!it->is_boolean()) throw std::runtime_error("");
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!it->is_string()) throw std::runtime_error("");
    } else {
      // a number the field cannot hold is refused, not cut to fit
      if (!it->is_number_integer() || it->template get<std::int64_t>() < 0 ||
          it->template get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        throw std::runtime_error("");
    }
    // The checks above run first, so get<T> cannot narrow here: for example 4294967296 for a
    // uint32_t field, or -5 for an int field, is refused rather than stored.
    field = it->template get<T>();
    return true;
  } catch (const std::exception&) {
    reason = std::string("member \"") + name + "\" has the wrong type";
    return false;
  }
}

bool readServer(const json& j, SimServer& s, std::string& reason) {
  if (!j.is_object()) {
    reason = "a server is not an object";
    return false;
  }
  // address is the one required member, because readMember alone would accept its absence and
  // leave it empty.
  if (!j.contains("address") || !j["address"].is_string()) {
    reason = "a server has no \"address\"";
    return false;
  }
  // The && chain stops at the first bad member, so reason names only that one.
  bool ok = readMember(j, "address", s.address, reason) && readMember(j, "answers", s.answers, reason) &&
            readMember(j, "noAnswerError", s.noAnswerError, reason) && readMember(j, "failWith", s.failWith, reason) &&
            readMember(j, "dialDelayMs", s.dialDelayMs, reason) &&
            readMember(j, "clientAddress", s.clientAddress, reason) &&
            readMember(j, "serverAddress", s.serverAddress, reason) &&
            readMember(j, "l2tpNeedsProhibitIpSec", s.l2tpNeedsProhibitIpSec, reason) &&
            readMember(j, "dropAfterMs", s.dropAfterMs, reason) &&
            readMember(j, "sentBytesPerSecond", s.sentBytesPerSecond, reason) &&
            readMember(j, "receivedBytesPerSecond", s.receivedBytesPerSecond, reason) &&
            readMember(j, "echoMs", s.echoMs, reason) && readMember(j, "echoSilent", s.echoSilent, reason);
  if (!ok) return false;
  if (auto it = j.find("accounts"); it != j.end()) {
    if (!it->is_array()) {
      reason = "\"accounts\" is not a list";
      return false;
    }
    for (const auto& a : *it) {
      SimServer::Account account;
      if (!a.is_object() || !readMember(a, "user", account.user, reason) ||
          !readMember(a, "password", account.password, reason)) {
        // An account that is not an object never reaches readMember, so no reason was set and this
        // fallback supplies one.
        if (reason.empty()) reason = "an account is not an object";
        return false;
      }
      s.accounts.push_back(account);
    }
  }
  return true;
}

}  // namespace

SimNetwork SimNetwork::builtIn() {
  SimNetwork n;
  for (int i = 2; i <= 9; ++i) {
    SimServer s;
    s.address = "127.0.0." + std::to_string(i);
    s.clientAddress = "10.8." + std::to_string(i) + ".2";
    s.serverAddress = "10.8." + std::to_string(i) + ".1";
    n.servers.push_back(s);
  }
  return n;
}

bool SimNetwork::parse(const std::string& text, SimNetwork& out, std::string& reason) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    reason = "not a JSON object";
    return false;
  }
  SimNetwork n;
  if (!readMember(j, "unlistedError", n.unlistedError, reason) ||
      !readMember(j, "unlistedDelayMs", n.unlistedDelayMs, reason))
    return false;
  if (auto it = j.find("servers"); it != j.end()) {
    if (!it->is_array()) {
      reason = "\"servers\" is not a list";
      return false;
    }
    for (const auto& sj : *it) {
      SimServer s;
      if (!readServer(sj, s, reason)) return false;
      n.servers.push_back(s);
    }
  }
  // Reached only after every server was read, so out changes all at once or not at all.
  out = std::move(n);
  return true;
}

// Writes every member, defaults included, under the names that parse reads.
std::string SimNetwork::serialise() const {
  json j;
  j["unlistedError"] = unlistedError;
  j["unlistedDelayMs"] = unlistedDelayMs;
  j["servers"] = json::array();
  for (const auto& s : servers) {
    json sj;
    sj["address"] = s.address;
    sj["answers"] = s.answers;
    sj["noAnswerError"] = s.noAnswerError;
    sj["accounts"] = json::array();
    for (const auto& a : s.accounts)
      sj["accounts"].push_back({{"user", a.user}, {"password", a.password}});
    sj["failWith"] = s.failWith;
    sj["dialDelayMs"] = s.dialDelayMs;
    sj["clientAddress"] = s.clientAddress;
    sj["serverAddress"] = s.serverAddress;
    sj["l2tpNeedsProhibitIpSec"] = s.l2tpNeedsProhibitIpSec;
    sj["dropAfterMs"] = s.dropAfterMs;
    sj["sentBytesPerSecond"] = s.sentBytesPerSecond;
    sj["receivedBytesPerSecond"] = s.receivedBytesPerSecond;
    sj["echoMs"] = s.echoMs;
    sj["echoSilent"] = s.echoSilent;
    j["servers"].push_back(sj);
  }
  return j.dump(2) + "\n";
}

bool SimNetwork::load(const std::string& path, SimNetwork& out, std::string& reason) {
  std::ifstream in(path);
  if (!in) {
    reason = "cannot read " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (!parse(ss.str(), out, reason)) {
    reason = path + ": " + reason;
    return false;
  }
  return true;
}

// The stream state is checked only after close, so a failure to open, to write or to flush ends in
// the same reason.
bool SimNetwork::save(const std::string& path, std::string& reason) const {
  std::ofstream out(path, std::ios::trunc);
  out << serialise();
  out.close();
  if (!out) {
    reason = "cannot write " + path;
    return false;
  }
  return true;
}

// The first server with that address wins; a later duplicate is never found.
const SimServer* SimNetwork::find(const std::string& address) const {
  for (const auto& s : servers)
    if (s.address == address) return &s;
  return nullptr;
}

// The returned reference points into servers, and the next add invalidates it.
SimServer& SimNetwork::add(SimServer server) {
  servers.push_back(std::move(server));
  return servers.back();
}

SimDialOutcome SimNetwork::decide(const RasEntry& entry, const std::string& phoneNumber, const std::string& user,
                                  const std::string& password, const Registry* registry) const {
  const SimServer* s = find(phoneNumber);
  // An unlisted number never reaches a server: it gets the network-wide code and delay, and no
  // server.
  if (!s) return SimDialOutcome{unlistedError, unlistedDelayMs, false, nullptr};
  SimDialOutcome o{0, s->dialDelayMs, false, s};
  if (!s->answers) {
    o.error = s->noAnswerError;
  } else if (entry.isL2tp() && s->l2tpNeedsProhibitIpSec &&
             !(registry && registry->readInteger(Hive::LocalMachine, kRasManParametersKey, kProhibitIpSec) == 1u)) {
    o.error = RasError::IpsecNegotiationFailed;
  } else {
    o.reachedServer = true;
  }
  if (!o.reachedServer) return o;
  // An empty account list accepts any credentials; otherwise user and password must both match one
  // account. Accepted credentials then take the server's failWith, which is 0 for a successful
  // dial.
  if (!s->accounts.empty() &&
      std::find(s->accounts.begin(), s->accounts.end(), SimServer::Account{user, password}) == s->accounts.end())
    o.error = RasError::AuthenticationFailure;
  else
    o.error = s->failWith;
  return o;
}

}  // namespace varonel
