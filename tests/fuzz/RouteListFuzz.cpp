// The game route list reply: the JSON around it, its INI text and the route entries the route table is built from.
#include "client/api/CodePage.h"
#include "client/lines/SplitFields.h"
#include "client/netcfg/GameRouteList.h"
#include "platform/IpHelper.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varonel;
  static const CodePage gbk("GBK");
  const GameRouteState s = GameRouteList::Interpret(gbk.decode(fuzz::bytes(data, size)));
  FUZZ_CHECK(!s.list || s.ready);
  if (!s.list) return 0;
  for (const auto& entry : s.list->entries("routeinfo")) {
    const auto fields = SplitFields(entry.second, "|");
    FUZZ_CHECK(fields.size() == kSplitFieldCount);
    ParseIpv4(fields[0]);
    ParseIpv4(fields[1]);
  }
  return 0;
}
