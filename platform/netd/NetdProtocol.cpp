/*
 * Converts the helper's records between their C++ structs and the JSON on the wire, checks what
 * comes in, and splits the byte stream into lines. Each writer has a reader that accepts exactly
 * its members and types; only a row's numbers may be left out. The readers build a local record
 * and copy it to out only after every check has passed, so out is untouched on failure. Rows also
 * travel as positional lists driven by one table, kListed. CompactRowJson, AppendCompactRow,
 * ReadRowList and ScanListedRows all index that table the same way, so they agree only while it
 * stays as it is.
 */
#include "platform/netd/NetdProtocol.h"

#include <arpa/inet.h>

#include <charconv>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>

namespace varonel::netd {

namespace {

using nlohmann::json;

// The object holds exactly these members (every one of them when all is true).
bool Members(const json& j, std::initializer_list<const char*> names, bool all, std::string& why) {
  if (!j.is_object()) {
    why = "not an object";
    return false;
  }
  // Every key must be one of names, in any order; the key quoted in why is cut to 40 bytes so a
  // long key cannot make why long.
  for (const auto& [key, value] : j.items()) {
    bool known = false;
    for (const char* n : names)
      known = known || key == n;
    if (!known) {
      why = "unexpected member \"" + key.substr(0, 40) + "\"";
      return false;
    }
  }
  // With all false a missing name is accepted; a caller that needs some members checks those
  // itself, as ReadRowObject does.
  if (all) {
    for (const char* n : names) {
      if (!j.contains(n)) {
        why = std::string("member \"") + n + "\" missing";
        return false;
      }
    }
  }
  return true;
}

bool Number(const json& j, const char* name, std::uint32_t& out, std::string& why) {
  // A member left out keeps whatever out already held, which each reader sets from a
  // default-constructed record.
  if (!j.contains(name)) return true;  // the default stays
  const json& v = j.at(name);
  // is_number_unsigned rejects negatives and any number with a fraction or exponent, since those
  // parse as floating point; 4294967296 passes that test but fails the range check.
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    why = std::string("\"") + name + "\" is not a whole number from 0 to 4294967295";
    return false;
  }
  out = static_cast<std::uint32_t>(v.get<std::uint64_t>());
  return true;
}

bool Address(const json& j, const char* name, std::uint32_t& out, std::string& why) {
  // at() needs the member to be present; callers ensure it through Members with all set or through
  // ReadRowObject's required-member loop.
  const json& v = j.at(name);
  if (!v.is_string()) {
    why = std::string("\"") + name + "\" is not a text";
    return false;
  }
  const auto parsed = ParseIpv4(v.get<std::string>());
  if (!parsed) {
    why = std::string("\"") + name + "\" is not a dotted IPv4 address: \"" + v.get<std::string>().substr(0, 40) + "\"";
    return false;
  }
  out = *parsed;
  return true;
}

bool Text(const json& j, const char* name, std::string& out, std::string& why) {
  const json& v = j.at(name);
  if (!v.is_string()) {
    why = std::string("\"") + name + "\" is not a text";
    return false;
  }
  out = v.get<std::string>();
  return true;
}

}  // namespace

// Writes all 14 members, so the object always passes ReadRowObject's member check; addresses go
// out dotted and numbers as they are.
json RowJson(const ForwardRow& r) {
  return json{{"destination", FormatIpv4(r.destination)},
              {"mask", FormatIpv4(r.mask)},
              {"policy", r.policy},
              {"nextHop", FormatIpv4(r.nextHop)},
              {"ifIndex", r.ifIndex},
              {"type", r.type},
              {"protocol", r.protocol},
              {"age", r.age},
              {"nextHopAs", r.nextHopAs},
              {"metric1", r.metric1},
              {"metric2", r.metric2},
              {"metric3", r.metric3},
              {"metric4", r.metric4},
              {"metric5", r.metric5}};
}

json NeighbourJson(const NeighbourRow& r) {
  return json{{"ifIndex", r.ifIndex}, {"address", FormatIpv4(r.address)}, {"hardwareAddress", r.hardwareAddress}};
}

json AddressJson(const AddressRow& r) {
  return json{{"address", FormatIpv4(r.address)}, {"ifIndex", r.ifIndex}, {"mask", FormatIpv4(r.mask)}};
}

json AdapterJson(const AdapterInfo& a) {
  return json{{"name", a.name},           {"description", a.description},
              {"index", a.index},         {"hardwareAddress", a.hardwareAddress},
              {"ipAddress", a.ipAddress}, {"ipMask", a.ipMask},
              {"gateway", a.gateway},     {"dhcpEnabled", a.dhcpEnabled}};
}

namespace {

// The checks every row passes, whatever its form.
bool CheckRow(const ForwardRow& r, std::string& why) {
  if (!MaskPrefixLength(r.mask)) {
    why = "mask \"" + FormatIpv4(r.mask) + "\" is not a contiguous mask";
    return false;
  }
  if ((r.destination & ~r.mask) != 0) {
    why = "destination " + FormatIpv4(r.destination) + " has bits outside its mask " + FormatIpv4(r.mask);
    return false;
  }
  return true;
}

bool ReadRowObject(const json& j, ForwardRow& out, std::string& why) {
  ForwardRow r;
  // Required: the three addresses; the numbers keep their defaults when left out.
  if (!Members(j,
               {"destination", "mask", "policy", "nextHop", "ifIndex", "type", "protocol", "age", "nextHopAs",
                "metric1", "metric2", "metric3", "metric4", "metric5"},
               false, why)) {
    return false;
  }
  // Only the addresses are required; Members was called with all false so that the numbers may be
  // left out.
  for (const char* required : {"destination", "mask", "nextHop"}) {
    if (!j.contains(required)) {
      why = std::string("member \"") + required + "\" missing";
      return false;
    }
  }
  // The || chain stops at the first failing member, so why names only that one; CheckRow runs
  // last, once every field is filled.
  if (!Address(j, "destination", r.destination, why) || !Address(j, "mask", r.mask, why) ||
      !Address(j, "nextHop", r.nextHop, why) || !Number(j, "policy", r.policy, why) ||
      !Number(j, "ifIndex", r.ifIndex, why) || !Number(j, "type", r.type, why) ||
      !Number(j, "protocol", r.protocol, why) || !Number(j, "age", r.age, why) ||
      !Number(j, "nextHopAs", r.nextHopAs, why) || !Number(j, "metric1", r.metric1, why) ||
      !Number(j, "metric2", r.metric2, why) || !Number(j, "metric3", r.metric3, why) ||
      !Number(j, "metric4", r.metric4, why) || !Number(j, "metric5", r.metric5, why) || !CheckRow(r, why)) {
    return false;
  }
  out = r;
  return true;
}

// The members of a row as a list, in list order.
struct ListedMember {
  const char* name;
  std::uint32_t ForwardRow::*field;
  bool address;
};
// The order decides what a compact row can drop: a member is left out only when it and every
// member after it keep their defaults, so the three addresses at the front are always written.
constexpr ListedMember kListed[] = {
    {"destination", &ForwardRow::destination, true},
    {"mask", &ForwardRow::mask, true},
    {"nextHop", &ForwardRow::nextHop, true},
    {"ifIndex", &ForwardRow::ifIndex, false},
    {"type", &ForwardRow::type, false},
    {"protocol", &ForwardRow::protocol, false},
    {"metric1", &ForwardRow::metric1, false},
    {"policy", &ForwardRow::policy, false},
    {"age", &ForwardRow::age, false},
    {"nextHopAs", &ForwardRow::nextHopAs, false},
    {"metric2", &ForwardRow::metric2, false},
    {"metric3", &ForwardRow::metric3, false},
    {"metric4", &ForwardRow::metric4, false},
    {"metric5", &ForwardRow::metric5, false},
};
// The leading entries, the three addresses, which every list must carry.
constexpr std::size_t kListedRequired = 3;
constexpr std::size_t kListedCount = sizeof kListed / sizeof kListed[0];

bool ReadRowList(const json& j, ForwardRow& out, std::string& why) {
  // Example: a list of 2 gets "a list of 2 members, not 3 to 14"; a list of 15 is refused the same
  // way, so kListed[i] below never runs past the table.
  if (j.size() < kListedRequired || j.size() > kListedCount) {
    why = "a list of " + std::to_string(j.size()) + (j.size() == 1 ? " member" : " members") + ", not " +
          std::to_string(kListedRequired) + " to " + std::to_string(kListedCount);
    return false;
  }
  ForwardRow r;
  // Element i fills kListed[i].field; fields past the list's end keep the default-constructed
  // row's values, the same defaults the compact writers trim against.
  for (std::size_t i = 0; i < j.size(); ++i) {
    const ListedMember& m = kListed[i];
    const json& v = j[i];
    if (m.address) {
      // A non-string is refused like a bad address, but why quotes the text only when there is
      // one.
      const auto parsed = v.is_string() ? ParseIpv4(v.get_ref<const std::string&>()) : std::nullopt;
      if (!parsed) {
        why = std::string("\"") + m.name + "\" is not a dotted IPv4 address" +
              (v.is_string() ? ": \"" + v.get_ref<const std::string&>().substr(0, 40) + "\"" : std::string());
        return false;
      }
      r.*m.field = *parsed;
    } else {
      if (!v.is_number_unsigned() || v.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        why = std::string("\"") + m.name + "\" is not a whole number from 0 to 4294967295";
        return false;
      }
      r.*m.field = static_cast<std::uint32_t>(v.get<std::uint64_t>());
    }
  }
  if (!CheckRow(r, why)) return false;
  out = r;
  return true;
}

}  // namespace

// Takes the object form only and adds the prefix "row: ", which ReadListedRow leaves off.
bool ReadRow(const json& j, ForwardRow& out, std::string& why) {
  if (!ReadRowObject(j, out, why)) {
    why = "row: " + why;
    return false;
  }
  return true;
}

json CompactRowJson(const ForwardRow& r) {
  const ForwardRow defaults;
  // Trims from the end while the field equals the default-constructed row's. Example: when
  // protocol differs from its default and everything after it keeps the default, n falls from 14
  // to 6; it never falls below 3.
  std::size_t n = kListedCount;
  while (n > kListedRequired && r.*kListed[n - 1].field == defaults.*kListed[n - 1].field)
    --n;
  json list = json::array();
  list.get_ref<json::array_t&>().reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t value = r.*kListed[i].field;
    list.push_back(kListed[i].address ? json(FormatIpv4(value)) : json(value));
  }
  return list;
}

void AppendCompactRow(std::string& out, const ForwardRow& r) {
  const ForwardRow defaults;
  std::size_t n = kListedCount;
  while (n > kListedRequired && r.*kListed[n - 1].field == defaults.*kListed[n - 1].field)
    --n;
  // 16 bytes hold the longest to_chars output here, ten digits for a 32-bit number.
  char text[16];
  out += '[';
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    const std::uint32_t value = r.*kListed[i].field;
    if (kListed[i].address) {
      const std::uint32_t h = ntohl(value);
      out += '"';
      for (int shift = 24; shift >= 0; shift -= 8) {
        const auto end = std::to_chars(text, text + sizeof text, (h >> shift) & 0xFF).ptr;
        out.append(text, end);
        if (shift) out += '.';
      }
      out += '"';
    } else {
      const auto end = std::to_chars(text, text + sizeof text, value).ptr;
      out.append(text, end);
    }
  }
  out += ']';
}

bool ReadListedRow(const json& j, ForwardRow& out, std::string& why) {
  // A JSON array is read as a positional row and anything else as a row object, whose member check
  // rejects non-objects.
  return j.is_array() ? ReadRowList(j, out, why) : ReadRowObject(j, out, why);
}

bool ScanListedRows(std::string_view text, std::size_t& pos, std::vector<ForwardRow>& out) {
  // out is cleared even when the scan then fails, and pos moves only on success, so the caller can
  // give the same text to the JSON reader from the same place.
  out.clear();
  std::size_t i = pos;
  auto take = [&](char c) {
    if (i >= text.size() || text[i] != c) return false;
    ++i;
    return true;
  };
  auto number = [&](std::uint32_t& value) {
    const std::size_t start = i;
    std::uint64_t v = 0;
    // At most 10 digits are read, enough for 4294967295; an 11th digit left in the text makes the
    // check below fail rather than overflow v.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 10)
      v = v * 10 + static_cast<std::uint64_t>(text[i++] - '0');
    const std::size_t digits = i - start;
    // As JSON has them: no leading zero, no sign, fraction or exponent.
    if (digits == 0 || (digits > 1 && text[start] == '0') || v > std::numeric_limits<std::uint32_t>::max())
      return false;
    // A digit here means more than 10 digits; a '.' or exponent marks a number JSON reads as
    // floating point, which ReadRowList also refuses.
    if (i < text.size() && (text[i] == '.' || text[i] == 'e' || text[i] == 'E' || (text[i] >= '0' && text[i] <= '9')))
      return false;
    value = static_cast<std::uint32_t>(v);
    return true;
  };
  auto address = [&](std::uint32_t& value) {
    if (!take('"')) return false;
    const std::size_t start = i;
    // Only digits and dots are taken, so an escape or any other character ends the run and the
    // closing-quote check fails.
    while (i < text.size() && i - start <= 15 && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'))
      ++i;
    const auto parsed = ParseIpv4(std::string(text.substr(start, i - start)));
    if (!parsed || !take('"')) return false;
    value = *parsed;
    return true;
  };
  if (!take('[')) return false;
  // An empty list "[]" succeeds with no rows.
  if (take(']')) {
    pos = i;
    return true;
  }
  std::string why;
  do {
    ForwardRow r;
    if (!take('[')) return false;
    std::size_t n = 0;
    do {
      // A 15th member has no table entry, so the row is refused.
      if (n == kListedCount) return false;
      const ListedMember& m = kListed[n++];
      if (!(m.address ? address(r.*m.field) : number(r.*m.field))) return false;
    } while (take(','));
    // why is not reported; a failure just returns false so the JSON reader can explain it.
    if (n < kListedRequired || !take(']') || !CheckRow(r, why)) return false;
    out.push_back(r);
  } while (take(','));
  if (!take(']')) return false;
  pos = i;
  return true;
}

bool ReadNeighbour(const json& j, NeighbourRow& out, std::string& why) {
  NeighbourRow r;
  // Members with all set guarantees that the at() calls in Number, Address and Text find their
  // member.
  if (!Members(j, {"ifIndex", "address", "hardwareAddress"}, true, why) || !Number(j, "ifIndex", r.ifIndex, why) ||
      !Address(j, "address", r.address, why) || !Text(j, "hardwareAddress", r.hardwareAddress, why)) {
    return false;
  }
  out = r;
  return true;
}

bool ReadAddress(const json& j, AddressRow& out, std::string& why) {
  AddressRow r;
  if (!Members(j, {"address", "ifIndex", "mask"}, true, why) || !Address(j, "address", r.address, why) ||
      !Number(j, "ifIndex", r.ifIndex, why) || !Address(j, "mask", r.mask, why)) {
    return false;
  }
  out = r;
  return true;
}

bool ReadAdapter(const json& j, AdapterInfo& out, std::string& why) {
  AdapterInfo a;
  if (!Members(j, {"name", "description", "index", "hardwareAddress", "ipAddress", "ipMask", "gateway", "dhcpEnabled"},
               true, why) ||
      !Text(j, "name", a.name, why) || !Text(j, "description", a.description, why) ||
      !Number(j, "index", a.index, why) || !Text(j, "hardwareAddress", a.hardwareAddress, why) ||
      !Text(j, "ipAddress", a.ipAddress, why) || !Text(j, "ipMask", a.ipMask, why) ||
      !Text(j, "gateway", a.gateway, why)) {
    return false;
  }
  // No shared helper checks booleans, so dhcpEnabled is checked here, after the text members.
  if (!j.at("dhcpEnabled").is_boolean()) {
    why = "\"dhcpEnabled\" is not true or false";
    return false;
  }
  a.dhcpEnabled = j.at("dhcpEnabled").get<bool>();
  out = a;
  return true;
}

bool ValidInterfaceName(const std::string& name) {
  // 15 bytes is the longest name; "." and ".." are refused only as whole names.
  if (name.empty() || name.size() > 15 || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    // Bytes up to and including space cover control characters and blanks; 0x7F and above cover
    // DEL and every non-ASCII byte.
    if (c <= ' ' || c >= 0x7F || c == '/' || c == ':') return false;
  }
  return true;
}

bool ValidDnsServers(const std::string& servers) {
  // An empty string means no servers and is accepted.
  if (servers.empty()) return true;
  std::size_t count = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = servers.find(',', pos);
    const std::string one = servers.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    // Each comma-separated piece must parse on its own; the ninth address fails once count passes
    // kMaxDnsServers.
    if (!ParseIpv4(one) || ++count > kMaxDnsServers) return false;
    if (comma == std::string::npos) return true;
    pos = comma + 1;
  }
}

void LineBuffer::feed(const char* data, std::size_t size) {
  m_buffer.append(data, size);
}

LineBuffer::Next LineBuffer::next(std::string& line) {
  while (true) {
    // The search starts at m_scanned, so bytes already known to hold no newline are not searched
    // again after each feed.
    const std::size_t pos = m_buffer.find('\n', m_scanned);
    if (pos == std::string::npos) {
      // Still inside an oversized line: the bytes read so far are dropped and not reported again.
      if (m_skipping) {
        m_buffer.clear();
        m_scanned = 0;
        return Next::None;
      }
      // Example with m_max 4: "abcdefg" with no newline is dropped and reported once; the next
      // newline ends the skip, and the bytes after it begin a fresh line.
      if (m_buffer.size() > m_max) {
        m_buffer.clear();
        m_scanned = 0;
        m_skipping = true;
        return Next::Oversized;
      }
      // A partial line within the limit waits for more bytes.
      m_scanned = m_buffer.size();
      return Next::None;
    }
    m_scanned = 0;
    if (m_skipping) {
      m_buffer.erase(0, pos + 1);
      m_skipping = false;
      continue;
    }
    // A complete line already in the buffer that is too long is reported and dropped without
    // entering the skipping state; a line of exactly m_max bytes passes.
    if (pos > m_max) {
      m_buffer.erase(0, pos + 1);
      return Next::Oversized;
    }
    line.assign(m_buffer, 0, pos);
    m_buffer.erase(0, pos + 1);
    return Next::Line;
  }
}

}  // namespace varonel::netd
