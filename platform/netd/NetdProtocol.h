#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IpHelper.h"

namespace varonel {

// The conversation between the client and the network helper dravik-netd: one JSON object per line each way, a
// reply for every request, in order.
//
//   {"op":"hello"}                                   -> {"code":0,"dns":"<DNS backend>"}
//   {"op":"routes"} / "neighbours" / "addresses"     -> {"code":0,"rows":[...]}
//   {"op":"routes","form":"lists"}                   -> {"code":0,"rows":[[...],...]}  (each row as a list)
//   {"op":"adapters"}                                -> {"code":0,"adapters":[...]}
//   {"op":"route.add","row":{...}} / "route.delete"  -> {"code":N}          (an IpHelperError code or 0)
//   {"op":"routes.add","rows":[...]} / "routes.delete" -> {"codes":[N,...]} (one code per row, in order)
//   {"op":"dns.static","adapter":"eth0"} / dns.dhcp  -> {"servers":"a,b"} or {"servers":null}
//   {"op":"dns.write","adapter":"eth0","servers":""} -> {"written":true} or {"written":false,"why":"..."}
//   {"op":"release"}                                 -> {"released":N}       (the changes kept, not undone)
//
// A row of routes.add and routes.delete is a row object as route.add takes it, or the same row as a list,
// ["destination","mask","nextHop",ifIndex,type,protocol,metric1,policy,age,nextHopAs,metric2,metric3,metric4,
// metric5], of which the last numbers may be left out where they keep their defaults (CompactRowJson leaves out
// those that do); a forward table of many rows is much shorter so. The helper takes a list of rows whole or not at all:
// one row it does not accept refuses the request and no route is changed. A list is answered once every row was tried,
// the codes as route.add and route.delete one after the other would have given them; the client splits a longer list
// into requests that fit kMaxRequestBytes.
//
// A request the helper does not accept gets {"error":"..."} and changes nothing.
namespace netd {

inline constexpr const char* kDefaultSocket = "/run/dravik/netd.sock";
inline constexpr const char* kDefaultGroup = "dravik";
// Longer request lines are refused unread (a list of a few thousand rows fits); a reply may carry a whole forward
// table.
inline constexpr std::size_t kMaxRequestBytes = 256u << 10;
inline constexpr std::size_t kMaxReplyBytes = 64u << 20;
inline constexpr std::size_t kMaxDnsServers = 8;

nlohmann::json RowJson(const ForwardRow& row);
nlohmann::json NeighbourJson(const NeighbourRow& row);
nlohmann::json AddressJson(const AddressRow& row);
nlohmann::json AdapterJson(const AdapterInfo& adapter);

// Each reader takes only the members its writer makes, of the same types; on anything else it returns false with
// why set ("row: mask \"255.0.255.0\" is not a contiguous mask"). A row needs its three addresses (a contiguous
// mask, no destination bits outside it); its numbers keep their defaults when left out. The other records need
// every member.
bool ReadRow(const nlohmann::json& j, ForwardRow& out, std::string& why);
// The row as a list (see above), its trailing numbers left out where they keep their defaults.
nlohmann::json CompactRowJson(const ForwardRow& row);
// The same row as JSON text, written straight onto out (what CompactRowJson(row).dump() gives), for the long lists.
void AppendCompactRow(std::string& out, const ForwardRow& row);
// A row of a list of rows: a row object as ReadRow takes it, or the row as a list of 3 to 14 members with the same
// checks. why names no row ("mask \"255.0.255.0\" is not a contiguous mask").
bool ReadListedRow(const nlohmann::json& j, ForwardRow& out, std::string& why);
// Reads a list of rows as lists from text at pos, in the form AppendCompactRow writes them ("[[...],[...]]", no
// blanks, no escapes), each row checked as ReadListedRow checks it, and moves pos past it. False for anything else,
// which the JSON reader then reads (and says what is wrong with); the long lists are read without a JSON document.
bool ScanListedRows(std::string_view text, std::size_t& pos, std::vector<ForwardRow>& out);
bool ReadNeighbour(const nlohmann::json& j, NeighbourRow& out, std::string& why);
bool ReadAddress(const nlohmann::json& j, AddressRow& out, std::string& why);
bool ReadAdapter(const nlohmann::json& j, AdapterInfo& out, std::string& why);

// A name the kernel would take for a network interface: 1-15 bytes, no '/', ':', blank or control character,
// neither "." nor "..".
bool ValidInterfaceName(const std::string& name);
// Comma-separated dotted IPv4 addresses, at most kMaxDnsServers, or empty.
bool ValidDnsServers(const std::string& servers);

// Splits a byte stream into lines. A line longer than the limit is reported once as oversized and its bytes are
// dropped up to the next newline, so the stream stays in step.
class LineBuffer {
 public:
  explicit LineBuffer(std::size_t maxLine) : m_max(maxLine) {}
  void feed(const char* data, std::size_t size);
  enum class Next { None, Line, Oversized };
  Next next(std::string& line);

 private:
  std::size_t m_max;
  std::string m_buffer;
  std::size_t m_scanned = 0;  // bytes of m_buffer known to hold no newline
  bool m_skipping = false;    // inside an oversized line
};

}  // namespace netd
}  // namespace varonel
