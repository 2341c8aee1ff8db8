/*
 * Builds the routing and DNS parts over the shared services and backends. RouteManager gets a
 * callback that reads the DNS list RecordLocalDns saved at the time of the call.
 */
#include "client/netcfg/Netcfg.h"

namespace varonel {

Netcfg::Netcfg(Services& s, NetcfgBackends b, Label& jiasulabel)
    : operations(b.ip, b.resolver, tables, b.journal, s.log),
      games(s.ctx, s.loop, s.http, s.hosts, s.workers),
      dns(s.ctx, b.ip, b.dns, b.journal, s.log),
      routes(s.ctx, s.loop, operations, games, jiasulabel, [this] { return dns.localDnsList(); }),
      backends(b),
      log(s.log) {}

NetworkRestoreReport Netcfg::RestoreLeftovers() {
  if (!backends.journal) return {};
  return RestoreNetworkLeftovers(*backends.journal, backends.ip, backends.dns, log);
}

}  // namespace varonel
