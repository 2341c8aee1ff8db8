#include "client/netcfg/Netcfg.h"

namespace varonel {

Netcfg::Netcfg(Services& s, NetcfgBackends b, Label& jiasulabel)
    : operations(b.ip, b.resolver, tables, b.journal),
      games(s.ctx, s.loop, s.http, s.hosts, s.workers),
      dns(s.ctx, b.ip, b.dns, b.journal),
      routes(s.ctx, s.loop, operations, games, jiasulabel, [this] { return dns.localDnsList(); }),
      backends(b) {}

NetworkRestoreReport Netcfg::RestoreLeftovers() {
  if (!backends.journal) return {};
  return RestoreNetworkLeftovers(*backends.journal, backends.ip, backends.dns);
}

}  // namespace varonel
