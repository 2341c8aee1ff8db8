/*
 * Connects the netcfg parts to the main window's hook slots. Each lambda captures netcfg by
 * reference, so netcfg must outlive any call of those hooks.
 */
#include "client/netcfg/NetcfgHooks.h"

namespace varonel {

void InstallNetcfgHooks(MainFrame& main, Netcfg& netcfg) {
  MainWindowHooks& h = main.hooks;
  h.loadIpHelper = [&netcfg] {
    const auto report = netcfg.RestoreLeftovers();
    for (const auto& line : report.lines)
      netcfg.log.write("network left by an earlier run: " + line);
  };
  // Set at install time, so refused DNS writes made before this reach only the log and the error
  // stream.
  netcfg.dns.statuslabel = &main.view.statuslabel;
  h.allocateRouteTables = [&netcfg] {
    for (Tmyrouters* t : {&netcfg.tables.routerlistgame, &netcfg.tables.routerlist2, &netcfg.tables.routerlistdef,
                          &netcfg.tables.routerlistdef2, &netcfg.tables.routerlistip, &netcfg.tables.routerlistdns})
      t->clear();
  };
  h.recordLocalDns = [&netcfg] { netcfg.dns.RecordLocalDns(); };
  h.restoreRoutesAtExit = [&netcfg] { netcfg.routes.RestoreRoutesAtExit(); };
  h.restoreDnsAtDisconnect = [&netcfg] { netcfg.dns.RestoreDnsAtDisconnect(); };
}

}  // namespace varonel
