// Time and memory of the client's defences against oversized input, each measured in a child process of its own
// so that the peak resident size (VmHWM) belongs to that case alone:
//  - a reply body of 50 MB through the transport: streamed without a length (refused at the list cap) and, with the
//    cap raised, accepted whole;
//  - a settings file holding one 200 MB value;
//  - a line catalogue of 200000 sections.
// Usage: hardening_bench [--quick]   (--quick: a tenth of the sizes)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "client/api/CurlHttpClient.h"
#include "client/lines/LineCatalog.h"
#include "platform/linux/FileRegistry.h"
#include "tests/support/HostileServer.h"

namespace {

using namespace varonel;
using Clock = std::chrono::steady_clock;

long peakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Runs the case in a child; the child prints its own line.
void measure(const char* name, const std::function<std::string()>& run) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    const long before = peakKb();
    const auto start = Clock::now();
    const std::string outcome = run();
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-44s %7.2f s  peak %6ld MB (started at %ld MB)  %s\n", name, s, peakKb() / 1024, before / 1024,
                outcome.c_str());
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const std::size_t mb = std::size_t{1} << 20;
  const std::size_t bodySize = (quick ? 5 : 50) * mb;

  // The server lives in a process of its own, so that the bodies it sends are not counted here.
  int ports[2];
  if (::pipe(ports) != 0) return 1;
  const pid_t serverPid = ::fork();
  if (serverPid == 0) {
    test::HostileServer server;
    server.on("/endless", {test::HostileServer::Shape::Endless, std::string(65536, 'x')});
    std::string body;
    body.reserve(bodySize);
    while (body.size() < bodySize)
      body += "[area]\r\nline=abc,1,x,K1,area,zone\r\n";
    server.on("/body", {test::HostileServer::Shape::Normal, body});
    const std::string hostPort = server.hostPort();
    if (::write(ports[1], hostPort.data(), hostPort.size()) < 0) ::_exit(1);
    ::close(ports[1]);
    ::pause();
    ::_exit(0);
  }
  ::close(ports[1]);
  char buf[64] = {};
  if (::read(ports[0], buf, sizeof buf - 1) <= 0) return 1;
  const std::string base = std::string("http://") + buf;

  measure("endless reply, list cap (16 MB)", [&] {
    CurlHttpClient http;
    return http.get(base + "/endless", kListReplyBodyCap).error;
  });
  measure("50 MB reply accepted under a 64 MB cap", [&] {
    TransportLimits limits;
    limits.listReplyBodyCap = 64 * mb;
    CurlHttpClient http(CodePage("GBK"), limits);
    return std::to_string(http.getListText(base + "/body").size()) + " bytes decoded";
  });

  const std::string dir = "/tmp/varonel-hardening-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir + "/user");
  {
    std::ofstream out(dir + "/user/registry.json");
    out << R"({"format":"varonel-registry 1","keys":{"Software\\varonelztclient":{"username":{"type":"string",)"
        << R"("data":"demo"},"huge":{"type":"string","data":")";
    const std::string block(mb, 'h');
    for (int i = 0; i < (quick ? 20 : 200); ++i)
      out << block;
    out << "\"}}}}";
  }
  measure("settings file with one 200 MB value", [&] {
    FileRegistry reg({dir + "/user/registry.json", dir + "/machine/registry.json"});
    const auto t = Clock::now();
    reg.writeString(Hive::CurrentUser, "Software\\varonelztclient", "username", "other");
    const auto writeMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
    return std::to_string(reg.problems().size()) + " problem(s), a write takes " + std::to_string(writeMs) + " ms";
  });
  std::filesystem::remove_all(dir);

  std::string ini;
  for (int i = 0; i < 200000; ++i)
    ini += "[Area" + std::to_string(i) + "]\nL=a,1,x,K1\n";
  measure("line catalogue of 200000 sections", [&] {
    const LineCatalog c = LineCatalog::Parse(ini);
    return std::to_string(c.sections().size()) + " sections";
  });
  ::kill(serverPid, SIGTERM);
  ::waitpid(serverPid, nullptr, 0);
  return 0;
}
