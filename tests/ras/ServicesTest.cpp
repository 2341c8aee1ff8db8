#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/LinuxServices.h"
#include "platform/sim/SimServices.h"

namespace varonel {
namespace {

namespace fs = std::filesystem;

class FakeServiceTools : public ::testing::Test {
 protected:
  FakeServiceTools() {
    char tmpl[] = "/tmp/varonel-services-XXXXXX";
    dir = ::mkdtemp(tmpl);
    for (const char* tool : {"systemctl", "service"}) {
      // Records its arguments; fails for the service called "broken".
      std::ofstream(dir + "/" + tool) << "#!/bin/sh\necho \"" << tool << " $*\" >> " << dir
                                      << "/calls\ncase \"$*\" in *broken*) exit 5;; esac\nexit 0\n";
      ::chmod((dir + "/" + tool).c_str(), 0755);
    }
  }
  ~FakeServiceTools() override { fs::remove_all(dir); }

  std::string calls() const {
    std::ifstream in(dir + "/calls");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  LinuxServices::Config config(bool systemd) const {
    if (systemd) fs::create_directories(dir + "/systemd");
    return LinuxServices::Config{dir + "/systemctl", dir + "/service", dir + "/systemd"};
  }

  std::string dir;
};

TEST_F(FakeServiceTools, UsesSystemctlWhenSystemdRunsTheMachine) {
  LinuxServices services(config(true));
  EXPECT_TRUE(services.start("xl2tpd"));
  EXPECT_FALSE(services.start("broken"));
  EXPECT_EQ(calls(), "systemctl start xl2tpd\nsystemctl start broken\n");
}

TEST_F(FakeServiceTools, UsesTheServiceScriptOtherwise) {
  LinuxServices services(config(false));
  EXPECT_TRUE(services.start("xl2tpd"));
  EXPECT_EQ(calls(), "service xl2tpd start\n");
}

TEST_F(FakeServiceTools, RefusesNamesThatLookLikeOptionsOrShellText) {
  LinuxServices services(config(true));
  for (const char* name : {"", "--now", "a b", "x;reboot", "$(id)", "a/b"})
    EXPECT_FALSE(services.start(name)) << name;
  EXPECT_EQ(calls(), "");
  EXPECT_TRUE(LinuxServices::isValidName("getty@tty1.service"));
}

TEST(SimServices, StartsStoppedServicesOnlyAndRecordsEveryRequest) {
  SimServices s;
  s.add("RasMan", false);
  s.add("Dhcp", true);
  EXPECT_TRUE(s.start("RasMan"));
  EXPECT_TRUE(s.running("RasMan"));
  EXPECT_FALSE(s.start("RasMan"));
  EXPECT_FALSE(s.start("Dhcp"));
  EXPECT_FALSE(s.start("NoSuch"));
  s.stop("Dhcp");
  EXPECT_TRUE(s.start("Dhcp"));
  EXPECT_EQ(s.requests(), (std::vector<std::string>{"RasMan", "RasMan", "Dhcp", "NoSuch", "Dhcp"}));
}

}  // namespace
}  // namespace varonel
