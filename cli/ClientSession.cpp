#include "cli/ClientSession.h"

namespace varonel {

ClientSession::ClientSession(const FrontOptions& options) : platform(MakePlatformParts(options)) {
  shell = std::make_unique<ConsoleShell>(platform.shell.get());
  prompts = std::make_unique<ConsolePrompts>();
  services = std::make_unique<Services>(Services{ctx, loop, *platform.registry, *platform.http, *shell, *prompts, *this,
                                                 *platform.system, workers, random, options.hosts});
  main = std::make_unique<MainWindow>(*services, [this](int code) { exitCode = code; });
  parts = std::make_unique<ClientParts>(*services, *main, options, error);
  lines = parts->lines.get();
  latency = parts->latency.get();
  vpn = parts->vpn.get();
}

void ClientSession::setClipboardText(const std::string& text) {
  PrintEvent(std::cout, "clipboard", text);
}

ClientSession::~ClientSession() = default;

void ClientSession::showLogin() {
  if (runLogin) runLogin();
}

UpdateChoice ClientSession::showUpdatePrompt(const std::string& caption, const std::string& text) {
  PrintEvent(std::cout, "update", caption + ": " + text);
  PrintEvent(std::cout, "answer", acceptUpdate ? "立即下载" : "下次再说");
  return acceptUpdate ? UpdateChoice::DownloadNow : UpdateChoice::Later;
}

}  // namespace varonel
