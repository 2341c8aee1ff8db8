#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/FileRegistry.h"
#include "platform/sim/MemoryRegistry.h"

namespace varonel {
namespace {

namespace fs = std::filesystem;
constexpr const char* kKey = "Software\\varonelztclient";

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/varonel-registry-XXXXXX";
    m_path = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(m_path); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

FileRegistry::Paths pathsIn(const TempDir& d) { return {d.path() + "/user/registry.json", d.path() + "/machine/registry.json"}; }

// The same behaviour from both backends.
template <typename T>
class RegistryContract : public ::testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<Registry> make() {
    if constexpr (std::is_same_v<T, FileRegistry>) {
      return std::make_unique<FileRegistry>(pathsIn(dir));
    } else {
      return std::make_unique<MemoryRegistry>();
    }
  }
};
using Backends = ::testing::Types<MemoryRegistry, FileRegistry>;
TYPED_TEST_SUITE(RegistryContract, Backends);

TYPED_TEST(RegistryContract, KeysValuesAndTypes) {
  auto reg = this->make();
  EXPECT_FALSE(reg->openKey(Hive::CurrentUser, kKey, false));
  EXPECT_FALSE(reg->writeString(Hive::CurrentUser, kKey, "username", "x"));  // key not there yet
  ASSERT_TRUE(reg->openKey(Hive::CurrentUser, kKey, true));
  EXPECT_TRUE(reg->writeString(Hive::CurrentUser, kKey, "username", "demo"));
  EXPECT_TRUE(reg->writeInteger(Hive::CurrentUser, kKey, "savepassword", 5));
  EXPECT_TRUE(reg->writeBool(Hive::CurrentUser, kKey, "readmyagree", false));
  // key paths and names are case-insensitive, a leading backslash does not matter
  EXPECT_EQ(reg->readString(Hive::CurrentUser, "\\SOFTWARE\\VaronelZtClient", "USERNAME").value_or(""), "demo");
  EXPECT_TRUE(reg->readBool(Hive::CurrentUser, kKey, "savepassword"));  // any non-zero is true
  EXPECT_FALSE(reg->readBool(Hive::CurrentUser, kKey, "readmyagree"));
  EXPECT_FALSE(reg->readBool(Hive::CurrentUser, kKey, "absent"));
  EXPECT_FALSE(reg->readString(Hive::CurrentUser, kKey, "savepassword"));  // wrong type
  EXPECT_FALSE(reg->readInteger(Hive::CurrentUser, kKey, "username"));
  EXPECT_FALSE(reg->valueExists(Hive::LocalMachine, kKey, "username"));  // hives are apart
  EXPECT_TRUE(reg->deleteValue(Hive::CurrentUser, kKey, "username"));
  EXPECT_FALSE(reg->valueExists(Hive::CurrentUser, kKey, "username"));
  // parents of a created key exist
  ASSERT_TRUE(reg->createKey(Hive::LocalMachine, "SOFTWARE\\A\\B\\C"));
  EXPECT_TRUE(reg->keyExists(Hive::LocalMachine, "software\\a"));
  EXPECT_TRUE(reg->deleteKey(Hive::LocalMachine, "SOFTWARE\\A"));
  EXPECT_FALSE(reg->keyExists(Hive::LocalMachine, "SOFTWARE\\A\\B\\C"));
}

TEST(FileRegistry, PersistsWithPrivateUserFile) {
  TempDir dir;
  {
    FileRegistry reg(pathsIn(dir));
    reg.createKey(Hive::CurrentUser, kKey);
    reg.writeString(Hive::CurrentUser, kKey, "password", "p\"w\\d 密码");
    reg.createKey(Hive::LocalMachine, "\\SOFTWARE\\varonelztclient");
    reg.writeString(Hive::LocalMachine, "\\SOFTWARE\\varonelztclient", "AREACombobox2", "2");
  }
  FileRegistry again(pathsIn(dir));
  EXPECT_TRUE(again.problems().empty());
  EXPECT_EQ(again.readString(Hive::CurrentUser, kKey, "password").value_or(""), "p\"w\\d 密码");
  EXPECT_EQ(again.readString(Hive::LocalMachine, "Software\\varonelztclient", "areacombobox2").value_or(""), "2");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/user/registry.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir.path() + "/user").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // no temporary files are left behind
  for (const auto& e : fs::directory_iterator(dir.path() + "/user")) {
    EXPECT_EQ(e.path().filename(), "registry.json");
  }
}

TEST(FileRegistry, CorruptFileIsSetAsideAndReported) {
  for (const std::string& content : {std::string("{\"format\":\"varonel-registry 1\",\"keys\":{\"Soft"),  // truncated
                                    std::string("garbage"), std::string("{\"format\":\"other\",\"keys\":{}}"),
                                    std::string("{\"format\":\"varonel-registry 1\",\"keys\":{\"k\":{\"v\":{\"type\":"
                                                "\"integer\",\"data\":\"x\"}}}}")}) {
    TempDir dir;
    fs::create_directories(dir.path() + "/user");
    std::ofstream(dir.path() + "/user/registry.json") << content;
    FileRegistry reg(pathsIn(dir));
    ASSERT_EQ(reg.problems().size(), 1u) << content;
    EXPECT_NE(reg.problems()[0].find("set aside as"), std::string::npos) << reg.problems()[0];
    // the damaged bytes are kept for the user
    std::ifstream aside(dir.path() + "/user/registry.json.corrupt-1");
    std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, content);
    // the hive works again
    EXPECT_TRUE(reg.createKey(Hive::CurrentUser, kKey));
    EXPECT_TRUE(reg.writeString(Hive::CurrentUser, kKey, "username", "demo"));
  }
}

TEST(FileRegistry, UnwritableFolderFailsTheWriteAndKeepsTheOldValue) {
  TempDir dir;
  std::ofstream(dir.path() + "/blocker") << "x";
  FileRegistry reg({dir.path() + "/blocker/user.json", dir.path() + "/blocker/machine.json"});
  EXPECT_FALSE(reg.createKey(Hive::CurrentUser, kKey));
  EXPECT_FALSE(reg.keyExists(Hive::CurrentUser, kKey));
  EXPECT_NE(reg.lastError(), "");
}

TEST(FileRegistry, KilledWriterLeavesAWholeFile) {
  TempDir dir;
  {
    FileRegistry reg(pathsIn(dir));
    reg.createKey(Hive::CurrentUser, kKey);
    reg.writeString(Hive::CurrentUser, kKey, "counter", "0");
  }
  for (int round = 0; round < 5; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileRegistry reg(pathsIn(dir));
      for (int i = 1;; ++i) {
        // a large value makes each write take a while, so the kill lands inside one
        reg.writeString(Hive::CurrentUser, kKey, "padding", std::string(20000 + i % 7, 'x'));
        reg.writeString(Hive::CurrentUser, kKey, "counter", std::to_string(i));
      }
    }
    ::usleep(20000 + round * 7000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    FileRegistry after(pathsIn(dir));
    EXPECT_TRUE(after.problems().empty()) << after.problems().front();
    EXPECT_TRUE(after.readString(Hive::CurrentUser, kKey, "counter").has_value());
  }
}

}  // namespace
}  // namespace varonel
