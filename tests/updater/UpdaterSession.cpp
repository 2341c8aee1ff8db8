#include "tests/updater/UpdaterSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace varonel::test {

void TempFolder::write(const std::string& name, const std::string& content, mode_t mode) const {
  const std::string path = file(name);
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
  }
  ::chmod(path.c_str(), mode);
}

std::string TempFolder::read(const std::string& name) const {
  std::ifstream f(file(name), std::ios::binary);
  if (!f) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(f), {});
}

mode_t TempFolder::mode(const std::string& name) const {
  struct stat st {};
  if (::stat(file(name).c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::vector<std::string> TempFolder::names() const {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(m_path)) {
    const std::string n = e.path().filename().string();
    if (n != ".update.lock") out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

UpdaterSession::UpdaterSession(const std::string& updateHost, const std::string& dir,
                               std::unique_ptr<ProgramFolder> folder)
    : m_host(updateHost),
      m_dir(dir),
      m_folder(folder ? std::move(folder) : std::make_unique<ProgramFolder>(dir)),
      m_workers(std::make_unique<ThreadTaskRunner>()) {
  shell.folder = dir;
}

UpdaterSession::~UpdaterSession() {
  m_console.reset();
  m_workers.reset();
}

void UpdaterSession::start(std::vector<std::string> args) {
  args.insert(args.end(), {"--update-host", m_host, "--dir", m_dir});
  const UpdateOptions options = ParseUpdateOptions(args);
  if (!options.error.empty()) throw std::runtime_error(options.error);
  m_console = std::make_unique<UpdateConsole>(options, loop, *m_workers, m_http, *m_folder, shell, m_out, m_err);
  m_console->start();
  loop.runUntil([this] {
    const auto s = logic().stage();
    return s != UpdateMain::Stage::Created && s != UpdateMain::Stage::Reading;
  });
}

bool UpdaterSession::finish(int realTimeoutMs) {
  if (logic().updatetime1().enabled()) loop.advance(UpdateMain::kForcedStartMs);
  return loop.runUntil([this] { return ended(); }, realTimeoutMs);
}

std::vector<std::string> UpdaterSession::lines() const {
  std::vector<std::string> out;
  std::istringstream in(m_out.str());
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

}  // namespace varonel::test
