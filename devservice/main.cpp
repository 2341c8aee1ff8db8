// dravik-devservice: the operator service on loopback ports, answering the client from a data file.
#include <charconv>
#include <csignal>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "client/api/CodePage.h"
#include "devservice/DevService.h"
#include "devservice/SimNetworkExport.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) {
  g_stop = 1;
}

void usage(std::ostream& out) {
  out << "usage: dravik-devservice --data FILE [--port 8000] [--backup-port 7000] [--bind 127.0.0.1]\n"
         "       [--code-page GBK] [--quiet] [--write-sim-network FILE]\n"
         "  --write-sim-network FILE  also write the sim network of the data's lines (for the sim dialer)\n";
}

bool parsePort(const std::string& text, int& port) {
  int p = -1;
  const char* end = text.data() + text.size();
  const auto [used, ec] = std::from_chars(text.data(), end, p);
  if (text.empty() || ec != std::errc() || used != end || p < 0 || p > 65535) return false;
  port = p;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varonel;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string dataFile;
  std::string simNetworkFile;
  bool quiet = false;
  DevServiceOptions options;
  options.port = 8000;
  options.backupPort = 7000;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--help" || a == "-h") {
      usage(std::cout);
      return 0;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--data" && hasValue) {
      dataFile = args[++i];
    } else if (a == "--write-sim-network" && hasValue) {
      simNetworkFile = args[++i];
    } else if (a == "--bind" && hasValue) {
      options.bind = args[++i];
    } else if (a == "--code-page" && hasValue) {
      options.codePage = args[++i];
    } else if ((a == "--port" || a == "--backup-port") && hasValue) {
      if (!parsePort(args[++i], a == "--port" ? options.port : options.backupPort)) {
        std::cerr << "dravik-devservice: " << a << " needs a port number, got \"" << args[i] << "\"\n";
        return 2;
      }
    } else {
      std::cerr << "dravik-devservice: unexpected argument \"" << a << "\"\n";
      usage(std::cerr);
      return 2;
    }
  }
  if (dataFile.empty()) {
    usage(std::cerr);
    return 2;
  }
  if (!CodePage::supported(options.codePage)) {
    std::cerr << "dravik-devservice: unknown code page \"" << options.codePage << "\"\n";
    return 2;
  }
  try {
    DemoData data = DemoData::fromFile(dataFile);
    if (!simNetworkFile.empty()) {
      std::string reason;
      if (!SimNetworkFor(data).save(simNetworkFile, reason)) {
        std::cerr << "dravik-devservice: cannot write " << simNetworkFile << ": " << reason << "\n";
        return 1;
      }
    }
    DevService service(std::move(data), options);
    service.start();
    std::cout << "dravik-devservice: serving " << service.hostPort() << " (backup " << service.backupHostPort() << ")"
              << std::endl;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::size_t shown = 0;
    while (!g_stop) {
      struct timespec pause {
        0, 100 * 1000 * 1000
      };
      nanosleep(&pause, nullptr);
      if (quiet) continue;
      const auto log = service.requests();
      for (; shown < log.size(); ++shown) {
        const auto& r = log[shown];
        std::cout << r.port << " " << r.method << " " << r.target << " -> " << r.status
                  << (r.refusal.empty() ? "" : " refused: " + r.refusal) << std::endl;
      }
    }
    service.stop();
  } catch (const std::exception& e) {
    std::cerr << "dravik-devservice: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
