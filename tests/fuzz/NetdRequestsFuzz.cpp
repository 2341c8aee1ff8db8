// The network helper's requests: any bytes a client sends get one JSON object line per request, and whatever they
// changed is gone once the connection ends, unless it was released.
#include <stdlib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "netd/NetdService.h"
#include "platform/netd/NetdProtocol.h"
#include "platform/sim/SimInterfaceDns.h"
#include "platform/sim/SimIpHelper.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

std::string Table(varonel::SimIpHelper& ip) {
  auto rows = ip.routes();
  std::sort(rows.begin(), rows.end(), varonel::ForwardRowLess);
  std::string text;
  for (const auto& r : rows)
    text += varonel::ForwardRowText(r) + "\n";
  return text;
}

const std::string& JournalPath() {
  static const std::string path = [] {
    char folder[] = "/tmp/varonel-netd-fuzz-XXXXXX";
    return std::string(::mkdtemp(folder)) + "/netd-journal";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varonel;
  SimIpHelper ip;
  SimIpHelper::DeclareHomeNetwork(ip);
  SimInterfaceDns dns;
  dns.declare("eth0", {"", "192.168.1.1"});
  const std::string before = Table(ip);
  NullLog log;
  NetdJournal journal(JournalPath());
  NetdService service(ip, dns, journal, log);
  const auto c = service.open("fuzz");
  netd::LineBuffer lines(netd::kMaxRequestBytes);
  lines.feed(reinterpret_cast<const char*>(data), size);
  lines.feed("\n", 1);
  std::string line;
  bool released = false;  // what a release handed back stays
  for (auto n = lines.next(line); n != netd::LineBuffer::Next::None; n = lines.next(line)) {
    const std::string reply = n == netd::LineBuffer::Next::Line ? service.handle(c, line) : service.oversized(c);
    FUZZ_CHECK(reply.find('\n') == std::string::npos);
    const auto j = nlohmann::json::parse(reply, nullptr, false);
    FUZZ_CHECK(j.is_object() && !j.empty());
    released = released || j.contains("released");
  }
  service.close(c);
  FUZZ_CHECK(journal.pending().empty());
  if (released) return 0;
  FUZZ_CHECK(Table(ip) == before);
  FUZZ_CHECK(dns.readStatic("eth0").value_or("") == "");
  return 0;
}
