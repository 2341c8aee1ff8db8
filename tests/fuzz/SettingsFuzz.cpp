// The settings file loader: whatever a file holds, it is a hive or a reason, and a hive written out reads back the
// same.
#include "platform/linux/FileRegistry.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varonel;
  RegistryStore first;
  std::string reason;
  std::vector<std::string> leftOut;
  if (!FileRegistry::parse(fuzz::bytes(data, size), first, reason, &leftOut)) {
    FUZZ_CHECK(!reason.empty());
    return 0;
  }
  const std::string written = FileRegistry::serialise(first);
  RegistryStore second;
  FUZZ_CHECK(FileRegistry::parse(written, second, reason, &leftOut));
  FUZZ_CHECK(leftOut.empty());
  FUZZ_CHECK(FileRegistry::serialise(second) == written);
  for (const auto& [canon, key] : first.keys()) {
    for (const auto& [lowerName, v] : key.values)
      FUZZ_CHECK(second.read(key.path, v.name) == v.value);
  }
  return 0;
}
