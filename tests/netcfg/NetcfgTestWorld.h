/*
 * Helpers for the simulated netcfg tests. Describe turns ForwardRows into one-line text so route
 * tables compare as strings, and Route builds a row from dotted strings. SimNet bundles the
 * simulated IP helper, the per-adapter DNS and the resolver, starting from the declared home
 * network.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sim/SimInterfaceDns.h"
#include "platform/sim/SimIpHelper.h"
#include "platform/sim/SimResolver.h"

namespace varonel::test {

// A route as the tests write it: "dest/prefix via hop dev N type T proto P".
inline std::string Describe(const ForwardRow& r) {
  // A mask with no prefix length prints as /-1, so such a row still gets a line.
  return FormatIpv4(r.destination) + "/" + std::to_string(MaskPrefixLength(r.mask).value_or(-1)) + " via " +
         FormatIpv4(r.nextHop) + " dev " + std::to_string(r.ifIndex) + " type " + std::to_string(r.type) + " proto " +
         std::to_string(r.protocol);
}

inline std::vector<std::string> Describe(const std::vector<ForwardRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    out.push_back(Describe(r));
  return out;
}

// Protocol and metric keep their defaults, and the type is kIndirect unless given.
inline ForwardRow Route(const std::string& dest, const std::string& mask, const std::string& hop, std::uint32_t ifIndex,
                        std::uint32_t type = RouteType::kIndirect) {
  ForwardRow r;
  r.destination = *ParseIpv4(dest);
  r.mask = *ParseIpv4(mask);
  r.nextHop = *ParseIpv4(hop);
  r.ifIndex = ifIndex;
  r.type = type;
  return r;
}

// The home network of SimIpHelper plus a tunnel adapter "ppp0" (index 7) carrying the client address.
struct SimNet {
  SimIpHelper ip;
  SimInterfaceDns dns;
  SimResolver resolver;

  SimNet() { SimIpHelper::DeclareHomeNetwork(ip); }

  void addTunnel(const std::string& clientAddress = "10.8.0.2") {
    AdapterInfo ppp;
    ppp.name = "ppp0";
    ppp.index = 7;
    ppp.ipAddress = clientAddress;
    ppp.ipMask = "255.255.255.255";
    ip.addAdapter(ppp);
    ip.addAddress({*ParseIpv4(clientAddress), 7, *ParseIpv4("255.255.255.255")});
  }
  std::vector<std::string> routes() const { return Describe(ip.routes()); }
  bool hasRoute(const std::string& text) const {
    const auto r = routes();
    return std::find(r.begin(), r.end(), text) != r.end();
  }
};

// The home network's default and LAN routes as Describe writes them.
inline const char* kHomeDefault = "0.0.0.0/0 via 192.168.1.1 dev 2 type 4 proto 3";
inline const char* kHomeLan = "192.168.1.0/24 via 192.168.1.10 dev 2 type 3 proto 2";

}  // namespace varonel::test
