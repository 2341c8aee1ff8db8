#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/WindowValuesRegistry.h"
#include "platform/sim/MemoryRegistry.h"

namespace varonel {
namespace {

// A desktop user's settings store: the machine hive cannot be written.
struct UserStore : ::testing::Test {
  UserStore() {
    auto memory = std::make_unique<MemoryRegistry>();
    inner = memory.get();
    inner->createKey(Hive::LocalMachine, "\\SOFTWARE\\varonelztclient");
    inner->writeValue(Hive::LocalMachine, "SOFTWARE\\varonelztclient", "gamefilepath", RegValue::ofString("/old/game"));
    inner->writeValue(Hive::LocalMachine, "SOFTWARE\\varonelztclient", "ProhibitIpSec", RegValue::ofInteger(1));
    inner->setReadOnly(Hive::LocalMachine, true);
    store = std::make_unique<WindowValuesRegistry>(std::move(memory));
  }
  MemoryRegistry* inner = nullptr;
  std::unique_ptr<WindowValuesRegistry> store;
};

// The main window's close: the machine keys open, the four values are stored, and read back at the next start.
TEST_F(UserStore, TheWindowValuesAreStoredInTheUsersHive) {
  Registry& reg = *store;
  ASSERT_TRUE(reg.openKey(Hive::LocalMachine, "\\SOFTWARE\\", true));
  ASSERT_TRUE(reg.openKey(Hive::LocalMachine, "\\SOFTWARE\\varonelztclient", true));
  const std::string key = "\\SOFTWARE\\varonelztclient";
  EXPECT_TRUE(reg.writeString(Hive::LocalMachine, key, "AREACombobox2", "2"));
  EXPECT_TRUE(reg.writeString(Hive::LocalMachine, key, "IPCombobox2", "5"));
  EXPECT_TRUE(reg.writeString(Hive::LocalMachine, key, "gamefilepath", "/home/u/game"));
  EXPECT_TRUE(reg.writeBool(Hive::LocalMachine, key, "saveaichose", true));
  EXPECT_EQ(reg.readString(Hive::LocalMachine, "Software\\varonelztclient", "areacombobox2"), "2");
  EXPECT_EQ(reg.readString(Hive::LocalMachine, key, "IPCombobox2"), "5");
  EXPECT_EQ(reg.readString(Hive::LocalMachine, key, "gamefilepath"), "/home/u/game");
  EXPECT_TRUE(reg.readBool(Hive::LocalMachine, key, "saveaichose"));
  EXPECT_EQ(inner->readString(Hive::CurrentUser, WindowValuesRegistry::kWindowsKey, "IPCombobox2"), "5");
  // the machine hive is as it was
  EXPECT_EQ(inner->readString(Hive::LocalMachine, key, "gamefilepath"), "/old/game");
  EXPECT_FALSE(inner->valueExists(Hive::LocalMachine, key, "IPCombobox2"));
}

TEST_F(UserStore, AValueOnlyTheMachineHiveHasIsReadOnceAndKept) {
  const std::string key = "\\SOFTWARE\\varonelztclient";
  EXPECT_EQ(store->readString(Hive::LocalMachine, key, "gamefilepath"), "/old/game");
  EXPECT_EQ(inner->readString(Hive::CurrentUser, WindowValuesRegistry::kWindowsKey, "gamefilepath"), "/old/game");
  const auto names = store->valueNames(Hive::LocalMachine, key);
  EXPECT_EQ(std::count(names.begin(), names.end(), "gamefilepath"), 1);
}

TEST_F(UserStore, OtherValuesAndKeysAreTheWrappedStoresAlone) {
  const std::string key = "\\SOFTWARE\\varonelztclient";
  EXPECT_EQ(store->readInteger(Hive::LocalMachine, key, "ProhibitIpSec"), 1u);
  EXPECT_FALSE(store->writeInteger(Hive::LocalMachine, key, "ProhibitIpSec", 0));
  EXPECT_FALSE(store->createKey(Hive::LocalMachine, "\\SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters"));
  ASSERT_TRUE(store->createKey(Hive::CurrentUser, "Software\\varonelztclient"));
  EXPECT_TRUE(store->writeString(Hive::CurrentUser, "Software\\varonelztclient", "username", "demo"));
  EXPECT_EQ(inner->readString(Hive::CurrentUser, "Software\\varonelztclient", "username"), "demo");
}

}  // namespace
}  // namespace varonel
