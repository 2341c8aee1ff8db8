#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devservice/DevService.h"

namespace varonel::test {

// The development service on loopback ports with the demo data, and the sim network of its lines in a folder of
// the test's own (removed at the end).
class CliFixture : public ::testing::Test {
 protected:
  DemoData data = DemoData::fromFile(VARONEL_DEMO_DATA);
  DevService service{data};
  std::string folder;

  void SetUp() override;
  void TearDown() override;

  // The front options of a sim run against the service: --platform sim --sim-network ... and the host overrides.
  std::vector<std::string> simOptions() const;
};

// The host overrides that point a front at the service: --seed-host HOST:PORT and its siblings.
std::vector<std::string> HostOptions(const HostConfig& hosts);

// "key\tvalue" lines printed so far, one string each.
std::vector<std::string> Lines(const std::string& text);
// The line occurs as a whole line.
bool HasLine(const std::string& text, const std::string& line);
// The lines that start with one of the keys ("status", "connection"...), in order.
std::vector<std::string> LinesOf(const std::string& text, const std::vector<std::string>& keys);

}  // namespace varonel::test
