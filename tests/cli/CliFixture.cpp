#include "tests/cli/CliFixture.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "devservice/SimNetworkExport.h"

namespace varonel::test {

void CliFixture::SetUp() {
  service.start();
  folder = ::testing::TempDir() + "cli-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::string reason;
  ASSERT_TRUE(SimNetworkFor(data).save(folder + "/sim-network.json", reason)) << reason;
}

void CliFixture::TearDown() {
  std::filesystem::remove_all(folder);
}

std::vector<std::string> HostOptions(const HostConfig& hosts) {
  std::vector<std::string> args;
  for (const auto& [flag, value] :
       std::vector<std::pair<std::string, std::string>>{{"--seed-host", hosts.seedHost},
                                                        {"--backup-seed-host", hosts.backupSeedHost},
                                                        {"--password-host", hosts.passwordHost},
                                                        {"--update-host", hosts.updateHost},
                                                        {"--account-host", hosts.accountHost},
                                                        {"--game-host", hosts.gameHost}}) {
    args.push_back(flag);
    args.push_back(value);
  }
  return args;
}

std::vector<std::string> CliFixture::simOptions() const {
  std::vector<std::string> args = {"--platform", "sim", "--sim-network", folder + "/sim-network.json"};
  const auto hosts = HostOptions(service.hostConfig());
  args.insert(args.end(), hosts.begin(), hosts.end());
  return args;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

std::vector<std::string> LinesOf(const std::string& text, const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  for (const auto& line : Lines(text)) {
    for (const auto& key : keys) {
      if (line.rfind(key + "\t", 0) == 0) {
        out.push_back(line);
        break;
      }
    }
  }
  return out;
}

}  // namespace varonel::test
