/*
 * Reads and changes the IPv4 routing, neighbour and address tables through libnl's route library
 * over one netlink socket, which is connected on first use. Every public method takes m_mutex,
 * connects through connect(), fills a fresh libnl cache and converts its objects into the client's
 * row types, turning libnl error codes into IpHelperError values. Route changes go through
 * change(). It asks isAddressOf, and the m_addressCache that isAddressOf refreshes on a miss,
 * whether to build an on-link route or one through a gateway.
 */
#include "platform/linux/LinuxIpHelper.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/neighbour.h>
#include <netlink/route/route.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace varonel {

namespace {

// Routing protocol number of DHCP-installed routes; getAdapters uses it to mark an adapter as
// DHCP-configured.
constexpr std::uint32_t kRtprotDhcp = 16;

// libnl returns negative NLE_ codes, hence the negation. 0 means success, and any code not listed
// here collapses to kGenFailure.
std::uint32_t MapError(int nlError) {
  switch (-nlError) {
    case 0:
      return 0;
    case NLE_EXIST:
      return IpHelperError::kAlreadyExists;
    case NLE_OBJ_NOTFOUND:
    case NLE_NODEV:
    case NLE_NOADDR:
      return IpHelperError::kNotFound;
    case NLE_PERM:
      return IpHelperError::kAccessDenied;
    case NLE_INVAL:
    case NLE_RANGE:
    case NLE_AF_NOSUPPORT:
      return IpHelperError::kInvalidParameter;
    default:
      return IpHelperError::kGenFailure;
  }
}

struct CacheFree {
  void operator()(nl_cache* c) const { nl_cache_free(c); }
};
using Cache = std::unique_ptr<nl_cache, CacheFree>;

// Yields the four address bytes as stored, in network byte order. It gives 0 for a null, non-IPv4
// or wrongly sized address, so callers treat 0 as no address.
std::uint32_t Ipv4Of(nl_addr* a) {
  if (!a || nl_addr_get_family(a) != AF_INET || nl_addr_get_len(a) != 4) return 0;
  std::uint32_t v = 0;
  std::memcpy(&v, nl_addr_get_binary_addr(a), 4);
  return v;
}

// Formats a link-layer address as lower-case, colon-separated hex pairs; the bytes 0a 1b give
// 0a:1b. part holds at most a colon, two digits and the terminator.
std::string HardwareText(nl_addr* a) {
  if (!a || nl_addr_get_len(a) == 0) return {};
  const auto* b = static_cast<const unsigned char*>(nl_addr_get_binary_addr(a));
  std::string out;
  char part[4];
  for (unsigned i = 0; i < nl_addr_get_len(a); ++i) {
    std::snprintf(part, sizeof part, "%s%02x", i ? ":" : "", b[i]);
    out += part;
  }
  return out;
}

struct NlAddrFree {
  void operator()(nl_addr* a) const { nl_addr_put(a); }
};
using Addr = std::unique_ptr<nl_addr, NlAddrFree>;

// The returned Addr owns the reference from nl_addr_build and drops it when destroyed. A failed
// build yields an empty Addr.
Addr MakeAddr(std::uint32_t networkOrder, int prefix) {
  nl_addr* a = nl_addr_build(AF_INET, &networkOrder, 4);
  if (a) nl_addr_set_prefixlen(a, prefix);
  return Addr(a);
}

// A route of the main table as a forward row; false for routes the client does not see.
bool ToRow(rtnl_route* r, const std::vector<AddressRow>& addresses, ForwardRow& row) {
  if (rtnl_route_get_family(r) != AF_INET || rtnl_route_get_table(r) != RT_TABLE_MAIN) return false;
  // Only unicast IPv4 routes of the main table with at least one next hop become rows. Of a
  // multipath route, only the first next hop is kept.
  if (rtnl_route_get_type(r) != RTN_UNICAST || rtnl_route_get_nnexthops(r) < 1) return false;
  rtnl_nexthop* nh = rtnl_route_nexthop_n(r, 0);
  nl_addr* dst = rtnl_route_get_dst(r);
  // A route without a destination is the default route, so prefix 0 and mask 0 apply.
  const int prefix = dst ? static_cast<int>(nl_addr_get_prefixlen(dst)) : 0;
  row = ForwardRow{};
  row.destination = Ipv4Of(dst) & PrefixMask(prefix);
  row.mask = PrefixMask(prefix);
  row.ifIndex = static_cast<std::uint32_t>(rtnl_route_nh_get_ifindex(nh));
  row.metric1 = rtnl_route_get_priority(r);
  const std::uint8_t proto = rtnl_route_get_protocol(r);
  // Kernel-created routes show as local, static and boot routes as network management, and
  // everything else, DHCP included, as other.
  row.protocol = proto == RTPROT_KERNEL                             ? RouteProtocol::kLocal
                 : (proto == RTPROT_STATIC || proto == RTPROT_BOOT) ? RouteProtocol::kNetMgmt
                                                                    : RouteProtocol::kOther;
  if (nl_addr* gw = rtnl_route_nh_get_gateway(nh); gw && Ipv4Of(gw)) {
    row.type = RouteType::kIndirect;
    row.nextHop = Ipv4Of(gw);
  } else {
    // An on-link route has no gateway, so the next hop shown is its preferred source. Failing
    // that, it is the first IPv4 address of its interface in the address list, and it stays 0 when
    // the interface has none.
    row.type = RouteType::kDirect;
    row.nextHop = Ipv4Of(rtnl_route_get_pref_src(r));
    if (!row.nextHop) {
      for (const auto& a : addresses) {
        if (a.ifIndex == row.ifIndex) {
          row.nextHop = a.address;
          break;
        }
      }
    }
  }
  return true;
}

}  // namespace

LinuxIpHelper::LinuxIpHelper() = default;

LinuxIpHelper::~LinuxIpHelper() {
  if (m_sock) nl_socket_free(m_sock);
}

// A socket that is already connected is reused. When connecting fails, the socket is freed and
// reset, so the next call starts again from scratch.
std::uint32_t LinuxIpHelper::connect() {
  if (m_sock) return 0;
  m_sock = nl_socket_alloc();
  if (!m_sock) return IpHelperError::kGenFailure;
  if (const int e = nl_connect(m_sock, NETLINK_ROUTE); e < 0) {
    nl_socket_free(m_sock);
    m_sock = nullptr;
    return MapError(e);
  }
  return 0;
}

// Takes no lock: every caller already holds m_mutex. out is cleared first, so it is left empty on
// any failure.
std::uint32_t LinuxIpHelper::readAddresses(std::vector<AddressRow>& out) {
  out.clear();
  if (const auto e = connect()) return e;
  nl_cache* raw = nullptr;
  if (const int e = rtnl_addr_alloc_cache(m_sock, &raw); e < 0) return MapError(e);
  Cache cache(raw);
  for (nl_object* o = nl_cache_get_first(raw); o; o = nl_cache_get_next(o)) {
    auto* a = reinterpret_cast<rtnl_addr*>(o);
    if (rtnl_addr_get_family(a) != AF_INET) continue;
    const int prefix = rtnl_addr_get_prefixlen(a);
    // One row per IPv4 address of any interface, loopback and secondary addresses included, each
    // with the mask of its prefix.
    out.push_back(
        {Ipv4Of(rtnl_addr_get_local(a)), static_cast<std::uint32_t>(rtnl_addr_get_ifindex(a)), PrefixMask(prefix)});
  }
  return 0;
}

std::uint32_t LinuxIpHelper::getForwardTable(std::vector<ForwardRow>& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  out.clear();
  std::vector<AddressRow> addresses;
  // Addresses are read first because ToRow needs them to fill the next hop of on-link routes.
  if (const auto e = readAddresses(addresses)) return e;
  nl_cache* raw = nullptr;
  if (const int e = rtnl_route_alloc_cache(m_sock, AF_INET, 0, &raw); e < 0) return MapError(e);
  Cache cache(raw);
  for (nl_object* o = nl_cache_get_first(raw); o; o = nl_cache_get_next(o)) {
    ForwardRow row;
    if (ToRow(reinterpret_cast<rtnl_route*>(o), addresses, row)) out.push_back(row);
  }
  // Rows come out in ForwardRowLess order rather than in the kernel's dump order.
  std::sort(out.begin(), out.end(), ForwardRowLess);
  return 0;
}

std::uint32_t LinuxIpHelper::getNeighbourTable(std::vector<NeighbourRow>& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  out.clear();
  if (const auto e = connect()) return e;
  nl_cache* raw = nullptr;
  if (const int e = rtnl_neigh_alloc_cache(m_sock, &raw); e < 0) return MapError(e);
  Cache cache(raw);
  for (nl_object* o = nl_cache_get_first(raw); o; o = nl_cache_get_next(o)) {
    auto* n = reinterpret_cast<rtnl_neigh*>(o);
    if (rtnl_neigh_get_family(n) != AF_INET) continue;
    // Neighbour entries of every state are listed. An entry with no link-layer address gets empty
    // hardware text.
    out.push_back({static_cast<std::uint32_t>(rtnl_neigh_get_ifindex(n)), Ipv4Of(rtnl_neigh_get_dst(n)),
                   HardwareText(rtnl_neigh_get_lladdr(n))});
  }
  return 0;
}

std::uint32_t LinuxIpHelper::getAddressTable(std::vector<AddressRow>& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return readAddresses(out);
}

std::uint32_t LinuxIpHelper::getAdapters(std::vector<AdapterInfo>& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  out.clear();
  if (const auto e = connect()) return e;
  nl_cache *linksRaw = nullptr, *addrsRaw = nullptr, *routesRaw = nullptr;
  // Each cache is owned by a Cache as soon as it exists, so an early return frees the caches
  // already filled.
  if (const int e = rtnl_link_alloc_cache(m_sock, AF_UNSPEC, &linksRaw); e < 0) return MapError(e);
  Cache links(linksRaw);
  if (const int e = rtnl_addr_alloc_cache(m_sock, &addrsRaw); e < 0) return MapError(e);
  Cache addrs(addrsRaw);
  if (const int e = rtnl_route_alloc_cache(m_sock, AF_INET, 0, &routesRaw); e < 0) return MapError(e);
  Cache routes(routesRaw);
  for (nl_object* o = nl_cache_get_first(linksRaw); o; o = nl_cache_get_next(o)) {
    auto* l = reinterpret_cast<rtnl_link*>(o);
    // Loopback links never appear as adapters.
    if (rtnl_link_get_flags(l) & IFF_LOOPBACK) continue;
    AdapterInfo a;
    a.index = static_cast<std::uint32_t>(rtnl_link_get_ifindex(l));
    a.name = rtnl_link_get_name(l) ? rtnl_link_get_name(l) : "";
    const char* type = rtnl_link_get_type(l);
    // The link's type name stands in for a description; a link without one uses its name.
    a.description = type ? type : a.name;
    a.hardwareAddress = HardwareText(rtnl_link_get_addr(l));
    // An all-zero MAC is reported as no hardware address.
    if (a.hardwareAddress == "00:00:00:00:00:00") a.hardwareAddress.clear();
    bool dynamicAddress = false;
    // Only the first IPv4 address the cache lists for the interface is reported. An address
    // lacking the permanent flag counts as dynamic.
    for (nl_object* ao = nl_cache_get_first(addrsRaw); ao; ao = nl_cache_get_next(ao)) {
      auto* ad = reinterpret_cast<rtnl_addr*>(ao);
      if (rtnl_addr_get_family(ad) != AF_INET || rtnl_addr_get_ifindex(ad) != static_cast<int>(a.index)) continue;
      a.ipAddress = FormatIpv4(Ipv4Of(rtnl_addr_get_local(ad)));
      a.ipMask = FormatIpv4(PrefixMask(rtnl_addr_get_prefixlen(ad)));
      dynamicAddress = !(rtnl_addr_get_flags(ad) & IFA_F_PERMANENT);
      break;
    }
    bool dhcpRoute = false;
    // The gateway comes from the first main-table default route (no destination, or prefix 0)
    // whose first next hop is on this interface and names an IPv4 gateway.
    for (nl_object* ro = nl_cache_get_first(routesRaw); ro; ro = nl_cache_get_next(ro)) {
      auto* r = reinterpret_cast<rtnl_route*>(ro);
      if (rtnl_route_get_table(r) != RT_TABLE_MAIN || rtnl_route_get_nnexthops(r) < 1) continue;
      nl_addr* dst = rtnl_route_get_dst(r);
      if (dst && nl_addr_get_prefixlen(dst) != 0) continue;
      rtnl_nexthop* nh = rtnl_route_nexthop_n(r, 0);
      nl_addr* gw = rtnl_route_nh_get_gateway(nh);
      if (rtnl_route_nh_get_ifindex(nh) != static_cast<int>(a.index) || !gw || !Ipv4Of(gw)) continue;
      a.gateway = FormatIpv4(Ipv4Of(gw));
      dhcpRoute = rtnl_route_get_protocol(r) == kRtprotDhcp;
      break;
    }
    // DHCP counts as enabled when either the address is not permanent or the default route carries
    // the DHCP protocol number.
    a.dhcpEnabled = dynamicAddress || dhcpRoute;
    out.push_back(a);
  }
  std::sort(out.begin(), out.end(), [](const AdapterInfo& x, const AdapterInfo& y) { return x.index < y.index; });
  return 0;
}

// Checks the cached address list first and reads the kernel's list again only on a miss, so
// repeated changes on one interface skip the dump. If the re-read fails, it clears the cache and
// the answer is false.
bool LinuxIpHelper::isAddressOf(std::uint32_t address, std::uint32_t ifIndex) {
  const auto hit = [&] {
    return std::any_of(m_addressCache.begin(), m_addressCache.end(),
                       [&](const AddressRow& a) { return a.address == address && a.ifIndex == ifIndex; });
  };
  if (hit()) return true;
  readAddresses(m_addressCache);
  return hit();
}

std::uint32_t LinuxIpHelper::change(const ForwardRow& row, bool add) {
  if (const auto e = connect()) return e;
  // A mask that MaskPrefixLength cannot turn into a prefix length is rejected before anything
  // reaches the kernel.
  const auto prefix = MaskPrefixLength(row.mask);
  if (!prefix) return IpHelperError::kInvalidParameter;
  const bool onLink = row.type == RouteType::kDirect && (row.nextHop == 0 || isAddressOf(row.nextHop, row.ifIndex));
  rtnl_route* r = rtnl_route_alloc();
  if (!r) return IpHelperError::kGenFailure;
  Addr dst = MakeAddr(row.destination, *prefix);
  rtnl_route_set_family(r, AF_INET);
  rtnl_route_set_table(r, RT_TABLE_MAIN);
  rtnl_route_set_type(r, RTN_UNICAST);
  rtnl_route_set_dst(r, dst.get());
  rtnl_route_set_priority(r, row.metric1);
  rtnl_nexthop* nh = rtnl_route_nh_alloc();
  rtnl_route_nh_set_ifindex(nh, static_cast<int>(row.ifIndex));
  Addr gw;
  // On-link routes carry no gateway, only the interface index.
  if (!onLink) {
    gw = MakeAddr(row.nextHop, 32);
    rtnl_route_nh_set_gateway(nh, gw.get());
  }
  rtnl_route_add_nexthop(r, nh);
  int e = 0;
  if (add) {
    // kNetMgmt rows are created as static routes and all others as boot routes. NLM_F_EXCL makes
    // an existing identical route fail with kAlreadyExists instead of being replaced.
    rtnl_route_set_protocol(r, row.protocol == RouteProtocol::kNetMgmt ? RTPROT_STATIC : RTPROT_BOOT);
    rtnl_route_set_scope(r, onLink ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE);
    e = rtnl_route_add(m_sock, r, NLM_F_EXCL);
  } else {
    // For deletion, protocol 0 and scope nowhere act as wildcards. The kernel then matches the
    // route whatever protocol or scope it was added with.
    rtnl_route_set_protocol(r, 0);
    rtnl_route_set_scope(r, RT_SCOPE_NOWHERE);
    e = rtnl_route_delete(m_sock, r, 0);
  }
  // Only the route is released here; dst and gw are dropped by their Addr owners on return.
  rtnl_route_put(r);
  // libnl reports a missing interface as an unspecific failure.
  char name[IF_NAMESIZE];
  // The interface is looked up by index only after a generic failure, to tell a vanished interface
  // apart from other errors.
  if (e == -NLE_FAILURE && !::if_indextoname(row.ifIndex, name)) return IpHelperError::kNotFound;
  return MapError(e);
}

// change() runs under m_mutex, which also guards the socket and m_addressCache.
std::uint32_t LinuxIpHelper::createForwardEntry(const ForwardRow& row) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return change(row, true);
}

std::uint32_t LinuxIpHelper::deleteForwardEntry(const ForwardRow& row) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return change(row, false);
}

}  // namespace varonel
