// The updater: replaces the client's files in its own folder and starts the client again. Started by the client
// without parameters it shows its window; --console runs the same logic in a terminal.
#include <iostream>
#include <string>
#include <vector>

#include "updater/UpdateConsole.h"
#ifdef VARONEL_UPDATE_WINDOW
#include "updater/ui/UpdateWindowQt.h"
#endif

int main(int argc, char** argv) {
  using namespace varonel;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << UpdateUsage();
    return 0;
  }
  UpdateOptions options = ParseUpdateOptions(args);
  if (!options.error.empty()) {
    std::cerr << "update: " << options.error << "\n" << UpdateUsage();
    return 2;
  }
#ifdef VARONEL_UPDATE_WINDOW
  if (!options.console) return RunUpdateWindow(argc, argv);
#endif
  // A build without windows always runs in the console.
  return RunUpdateConsole(options, std::cout, std::cerr);
}
