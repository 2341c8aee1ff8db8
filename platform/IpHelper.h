#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varonel {

// Results of the IP helper calls: 0 for success, otherwise one of these codes.
namespace IpHelperError {
inline constexpr std::uint32_t kInvalidParameter = 87;
inline constexpr std::uint32_t kNotSupported = 50;
inline constexpr std::uint32_t kNotFound = 1168;
inline constexpr std::uint32_t kAlreadyExists = 5010;
inline constexpr std::uint32_t kGenFailure = 31;
inline constexpr std::uint32_t kAccessDenied = 5;
}  // namespace IpHelperError

// Route types and protocols in the vocabulary the route logic is written in.
namespace RouteType {
inline constexpr std::uint32_t kOther = 1;
inline constexpr std::uint32_t kInvalid = 2;
inline constexpr std::uint32_t kDirect = 3;    // the next hop is the final destination (on-link)
inline constexpr std::uint32_t kIndirect = 4;  // through a gateway
}  // namespace RouteType
namespace RouteProtocol {
inline constexpr std::uint32_t kOther = 1;
inline constexpr std::uint32_t kLocal = 2;    // made by the system for an address
inline constexpr std::uint32_t kNetMgmt = 3;  // static, made by management
}  // namespace RouteProtocol

// One row of the IPv4 forward table. Addresses are in network byte order.
struct ForwardRow {
  std::uint32_t destination = 0;
  std::uint32_t mask = 0;
  std::uint32_t policy = 0;
  std::uint32_t nextHop = 0;
  std::uint32_t ifIndex = 0;
  std::uint32_t type = RouteType::kIndirect;
  std::uint32_t protocol = RouteProtocol::kNetMgmt;
  std::uint32_t age = 0;
  std::uint32_t nextHopAs = 0;
  std::uint32_t metric1 = 0;
  std::uint32_t metric2 = 0xFFFFFFFFu;
  std::uint32_t metric3 = 0xFFFFFFFFu;
  std::uint32_t metric4 = 0xFFFFFFFFu;
  std::uint32_t metric5 = 0xFFFFFFFFu;
  friend bool operator==(const ForwardRow&, const ForwardRow&) = default;
};

// A route as the forward table tells routes apart: destination, mask, next hop and interface; without its interface
// (0), as a route put back is looked for, since the system may give it another.
struct RouteKey {
  std::uint32_t destination = 0, mask = 0, nextHop = 0, ifIndex = 0;
  static RouteKey of(const ForwardRow& r, bool withInterface = true) {
    return RouteKey{r.destination, r.mask, r.nextHop, withInterface ? r.ifIndex : 0};
  }
  friend bool operator==(const RouteKey&, const RouteKey&) = default;
};
struct RouteKeyHash {
  std::size_t operator()(const RouteKey& k) const {
    const std::uint64_t a = (std::uint64_t{k.destination} << 32) | k.mask;
    const std::uint64_t b = (std::uint64_t{k.nextHop} << 32) | k.ifIndex;
    return std::hash<std::uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
  }
};

// One row of the IPv4 neighbour (ARP) table.
struct NeighbourRow {
  std::uint32_t ifIndex = 0;
  std::uint32_t address = 0;    // network byte order
  std::string hardwareAddress;  // "aa:bb:cc:dd:ee:ff", empty when unknown
  friend bool operator==(const NeighbourRow&, const NeighbourRow&) = default;
};

// One row of the IPv4 address table.
struct AddressRow {
  std::uint32_t address = 0;  // network byte order
  std::uint32_t ifIndex = 0;
  std::uint32_t mask = 0;  // network byte order
  friend bool operator==(const AddressRow&, const AddressRow&) = default;
};

// A network adapter with its first IPv4 address. Addresses are dotted text, "0.0.0.0" when there is none.
struct AdapterInfo {
  std::string name;  // the name the adapter's DNS settings are kept under (the interface name on Linux)
  std::string description;
  std::uint32_t index = 0;
  std::string hardwareAddress;  // "aa:bb:cc:dd:ee:ff", empty when the adapter has none
  std::string ipAddress = "0.0.0.0";
  std::string ipMask = "0.0.0.0";
  std::string gateway = "0.0.0.0";
  bool dhcpEnabled = false;
  friend bool operator==(const AdapterInfo&, const AdapterInfo&) = default;
};

// The system's IPv4 tables and the calls that change the forward table. Every call returns 0 or an IpHelperError
// code; on failure the output is left empty.
class IpHelper {
 public:
  virtual ~IpHelper() = default;
  // The forward table of the main routing table, sorted by destination (then mask, next hop, interface).
  virtual std::uint32_t getForwardTable(std::vector<ForwardRow>& out) = 0;
  virtual std::uint32_t getNeighbourTable(std::vector<NeighbourRow>& out) = 0;
  virtual std::uint32_t getAddressTable(std::vector<AddressRow>& out) = 0;
  virtual std::uint32_t getAdapters(std::vector<AdapterInfo>& out) = 0;
  virtual std::uint32_t createForwardEntry(const ForwardRow& row) = 0;
  virtual std::uint32_t deleteForwardEntry(const ForwardRow& row) = 0;
  // Many rows at once, in order: one code per row, as the single calls would have answered one after the other.
  // A backend that can hand the rows over together (the network helper) overrides these; by default they loop.
  virtual std::vector<std::uint32_t> createForwardEntries(const std::vector<ForwardRow>& rows);
  virtual std::vector<std::uint32_t> deleteForwardEntries(const std::vector<ForwardRow>& rows);
};

// What an IpHelperError code means, for logs: "the route exists already (5010)".
std::string IpHelperErrorText(std::uint32_t code);
// A forward row as a log line: "10.1.0.0/16 via 10.8.0.2 interface 7".
std::string ForwardRowText(const ForwardRow& row);

// Dotted decimal text of an address in network byte order, without leading zeros or blanks.
std::string FormatIpv4(std::uint32_t networkOrder);
// A strict dotted quad ("a.b.c.d", each 0-255) in network byte order; nullopt for anything else.
std::optional<std::uint32_t> ParseIpv4(const std::string& text);
// Number of leading one bits of a mask in network byte order, nullopt when the mask is not contiguous.
std::optional<int> MaskPrefixLength(std::uint32_t networkOrderMask);
// The mask of a prefix length, in network byte order.
std::uint32_t PrefixMask(int prefixLength);
// The order of the sorted forward table.
bool ForwardRowLess(const ForwardRow& a, const ForwardRow& b);

}  // namespace varonel
