#include "client/wiring/PlatformParts.h"

#include "client/api/CurlHttpClient.h"
#include "platform/linux/FileRegistry.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/sim/MemoryRegistry.h"
#include "platform/sim/SimSystemInfo.h"

namespace varonel {

PlatformParts MakePlatformParts(const FrontOptions& options) {
  PlatformParts p;
  const bool sim = options.platform == "sim";
  if (!options.stateDir.empty() || !sim) {
    auto file = std::make_unique<FileRegistry>(options.stateDir.empty()
                                                   ? FileRegistry::defaultPaths()
                                                   : FileRegistry::Paths{options.stateDir + "/user/registry.json",
                                                                         options.stateDir + "/machine/registry.json"});
    p.registryProblems = file->problems();
    p.registry = std::move(file);
  } else {
    p.registry = std::make_unique<MemoryRegistry>();
  }
  if (sim) {
    p.system = std::make_unique<SimSystemInfo>();
  } else {
    p.system = std::make_unique<LinuxSystemInfo>();
    p.shell = std::make_unique<LinuxShell>();
  }
  p.http = std::make_unique<CurlHttpClient>(CodePage(options.codePage));
  return p;
}

}  // namespace varonel
