#pragma once

#include "client/core/MainFrame.h"
#include "client/core/Services.h"
#include "client/netcfg/Netcfg.h"

namespace varonel {

// Fills the main window's steps that belong to routing and DNS: undoing a dead run's changes when the window is
// created (before the login), the route tables, RecordLocalDns in the show sequence, and RestoreRoutesAtExit and
// RestoreDnsAtDisconnect in the shutdown; DNS writes the system refused are shown in the status line.
void InstallNetcfgHooks(MainFrame& main, Netcfg& netcfg);

}  // namespace varonel
