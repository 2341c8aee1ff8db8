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

FileRegistry::Paths pathsIn(const TempDir& d) {
  return {d.path() + "/user/registry.json", d.path() + "/machine/registry.json"};
}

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

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FileRegistry, CorruptFileIsSetAsideAndReported) {
  const std::string head = "{\"format\":\"varonel-registry 1\",\"keys\":";
  const struct {
    std::string content, reason;
  } cases[] = {
      {head + "{\"Soft", "not valid JSON"},  // truncated
      {"garbage", "not valid JSON"},
      {"{\"format\":\"other\",\"keys\":{}}", "not a registry file"},
      {"{\"format\":5,\"keys\":{}}", "not a registry file"},  // a format that is not text
      {"{\"format\":[\"varonel-registry 1\"],\"keys\":{}}", "not a registry file"},
      {"{\"format\":\"varonel-registry 1\",\"keys\":[]}", "not a registry file"},
      {"[1]", "not a registry file"},
      {head + "{\"k\":5}}", "key \"k\" is not an object"},
      {head + "{\"k\":{\"v\":{\"type\":\"integer\",\"data\":\"x\"}}}}", "value \"v\" is malformed"},
      {head + "{\"k\":{\"v\":{\"type\":5,\"data\":\"x\"}}}}", "value \"v\" is malformed"},
      {head + "{\"k\":{\"v\":{\"type\":\"integer\",\"data\":4294967296}}}}", "value \"v\" is malformed"},
      {head + "{\"k\":{\"v\":{\"type\":\"integer\",\"data\":-1}}}}", "value \"v\" is malformed"},
      {head + "{\"k\":{\"v\":[]}}}", "value \"v\" is malformed"},
      {head + "{\"k\":{\"v\":{\"data\":\"x\"}}}}", "value \"v\" is malformed"},
      {head + "{\"k\":" + std::string(100000, '[') + "}}", "not valid JSON"},
      {std::string(9 << 20, ' ') + "{}", "longer than 8388608 bytes"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::create_directories(dir.path() + "/user");
    std::ofstream(dir.path() + "/user/registry.json") << c.content;
    FileRegistry reg(pathsIn(dir));
    ASSERT_EQ(reg.problems().size(), 1u) << c.content;
    const std::string file = dir.path() + "/user/registry.json";
    EXPECT_EQ(reg.problems()[0].rfind("the settings file " + file + " is damaged (" + c.reason, 0), 0u)
        << reg.problems()[0];
    EXPECT_NE(reg.problems()[0].find("; it was set aside as " + file + ".corrupt-1 and the settings start empty"),
              std::string::npos)
        << reg.problems()[0];
    // the damaged bytes are kept for the user
    EXPECT_EQ(readFile(file + ".corrupt-1"), c.content);
    // the hive works again
    EXPECT_TRUE(reg.createKey(Hive::CurrentUser, kKey));
    EXPECT_TRUE(reg.writeString(Hive::CurrentUser, kKey, "username", "demo"));
  }
}

TEST(FileRegistry, SetAsideFilesAreNeverReplaced) {
  TempDir dir;
  const std::string file = dir.path() + "/user/registry.json";
  fs::create_directories(dir.path() + "/user");
  for (int n = 1; n <= 999; ++n)
    std::ofstream(file + ".corrupt-" + std::to_string(n)) << "old " << n;
  for (const char* damage : {"damage one", "damage two"}) {
    std::ofstream(file) << damage;
    FileRegistry reg(pathsIn(dir));
    ASSERT_EQ(reg.problems().size(), 1u);
  }
  EXPECT_EQ(readFile(file + ".corrupt-999"), "old 999");
  EXPECT_EQ(readFile(file + ".corrupt-1000"), "damage one");
  EXPECT_EQ(readFile(file + ".corrupt-1001"), "damage two");
  EXPECT_FALSE(fs::exists(file));
}

TEST(FileRegistry, OverlongTextsAreLeftOutAndTheRestIsKept) {
  TempDir dir;
  const std::string file = dir.path() + "/user/registry.json";
  const std::string big(kMaxRegistryText + 1, 'b');
  const std::string fits(kMaxRegistryText, 'f');
  fs::create_directories(dir.path() + "/user");
  {
    // written by hand: the registry itself refuses to write such values
    RegistryStore s;
    s.createKey(kKey);
    s.write(kKey, "username", RegValue::ofString("demo"));
    s.write(kKey, "path", RegValue::ofString(fits));
    s.write(kKey, "BIG", RegValue::ofString("x"));
    s.write(kKey, "QUOTES", RegValue::ofString("x"));
    std::string text = FileRegistry::serialise(s);
    text.replace(text.find("\"x\""), 3, "\"" + big + "\"");
    // written escaped, six bytes a character: still only one byte over
    std::string escaped;
    for (std::size_t i = 0; i < kMaxRegistryText + 1; ++i)
      escaped += "\\u0001";
    text.replace(text.find("\"x\""), 3, "\"" + escaped + "\"");
    std::ofstream(file) << text;
  }
  FileRegistry reg(pathsIn(dir));
  const std::string where = "in the settings file " + file + ", the value ";
  EXPECT_EQ(
      reg.problems(),
      (std::vector<std::string>{
          where + "\"BIG\" of key \"Software\\varonelztclient\" is longer than 65536 bytes and was left out",
          where + "\"QUOTES\" of key \"Software\\varonelztclient\" is longer than 65536 bytes and was left out"}));
  EXPECT_EQ(reg.readString(Hive::CurrentUser, kKey, "username").value_or(""), "demo");
  EXPECT_EQ(reg.readString(Hive::CurrentUser, kKey, "path").value_or(""), fits);
  EXPECT_FALSE(reg.valueExists(Hive::CurrentUser, kKey, "big"));
  EXPECT_FALSE(fs::exists(file + ".corrupt-1"));
  // the next write leaves them out of the file too
  EXPECT_TRUE(reg.writeString(Hive::CurrentUser, kKey, "username", "other"));
  EXPECT_LT(fs::file_size(file), 2 * kMaxRegistryText);
}

TYPED_TEST(RegistryContract, OverlongTextsAreRefused) {
  auto reg = this->make();
  ASSERT_TRUE(reg->createKey(Hive::CurrentUser, kKey));
  EXPECT_TRUE(reg->writeString(Hive::CurrentUser, kKey, "fits", std::string(kMaxRegistryText, 'f')));
  EXPECT_FALSE(reg->writeString(Hive::CurrentUser, kKey, "big", std::string(kMaxRegistryText + 1, 'b')));
  EXPECT_EQ(reg->lastError(), "the value is longer than 65536 bytes");
  EXPECT_FALSE(reg->writeString(Hive::CurrentUser, kKey, std::string(kMaxRegistryText + 1, 'n'), "x"));
  EXPECT_EQ(reg->lastError(), "the value name is longer than 65536 bytes");
  EXPECT_FALSE(reg->createKey(Hive::CurrentUser, "Software\\" + std::string(kMaxRegistryText, 'k')));
  EXPECT_EQ(reg->lastError(), "the key path is longer than 65536 bytes");
  EXPECT_EQ(reg->valueNames(Hive::CurrentUser, kKey), std::vector<std::string>{"fits"});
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
