// The sim network loader: a document is a network or a reason, and a network written out reads back the same.
#include "platform/sim/SimNetwork.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varonel;
  SimNetwork first;
  std::string reason;
  if (!SimNetwork::parse(fuzz::bytes(data, size), first, reason)) {
    FUZZ_CHECK(!reason.empty());
    return 0;
  }
  SimNetwork second;
  FUZZ_CHECK(SimNetwork::parse(first.serialise(), second, reason));
  FUZZ_CHECK(second.servers == first.servers);
  FUZZ_CHECK(second.unlistedError == first.unlistedError);
  FUZZ_CHECK(second.unlistedDelayMs == first.unlistedDelayMs);
  return 0;
}
