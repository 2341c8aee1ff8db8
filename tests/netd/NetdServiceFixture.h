#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/Log.h"
#include "netd/NetdService.h"
#include "platform/sim/SimInterfaceDns.h"
#include "platform/sim/SimIpHelper.h"
#include "tests/netcfg/TempDir.h"

namespace varonel::test {

// The helper's service on the sim backends: a home network (eth0, index 2, behind 192.168.1.1) and eth0's DNS, its
// journal in a folder of the test's own. start() starts it again on the same journal, as a helper restarting would.
template <typename Ip = SimIpHelper>
struct NetdServiceFixture : ::testing::Test {
  void SetUp() override {
    SimIpHelper::DeclareHomeNetwork(ip);
    dns.declare("eth0", {"", "192.168.1.1"});
    start();
  }
  void start() {
    service.reset();
    journal = std::make_unique<NetdJournal>(dir.path + "/netd-journal");
    service = std::make_unique<NetdService>(ip, dns, *journal, log);
  }

  TempDir dir;
  Ip ip;
  SimInterfaceDns dns;
  MemoryLog log;
  std::unique_ptr<NetdJournal> journal;
  std::unique_ptr<NetdService> service;
};

}  // namespace varonel::test
