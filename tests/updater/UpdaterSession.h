#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/ManualEventLoop.h"
#include "base/TaskRunner.h"
#include "client/api/CurlHttpClient.h"
#include "platform/sim/RecordingShell.h"
#include "updater/ProgramFolder.h"
#include "updater/UpdateConsole.h"

namespace varonel::test {

// A program folder of its own under /tmp, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/varonel-updater-XXXXXX";
    m_path = ::mkdtemp(name);
  }
  ~TempFolder() { std::filesystem::remove_all(m_path); }
  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }

  void write(const std::string& name, const std::string& content, mode_t mode = 0644) const;
  std::string read(const std::string& name) const;
  mode_t mode(const std::string& name) const;
  // The names in the folder, sorted, without the updater's lock file.
  std::vector<std::string> names() const;

 private:
  std::string m_path;
};

// `update --console ...` run in the test's process on virtual time: the client's start is recorded, not done.
class UpdaterSession {
 public:
  UpdaterSession(const std::string& updateHost, const std::string& dir,
                 std::unique_ptr<ProgramFolder> folder = nullptr);
  ~UpdaterSession();

  // Parses the arguments (with --update-host and --dir added) and shows the window's logic until the description
  // is in (or the updater ended or is blocked).
  void start(std::vector<std::string> args);
  // Lets the forced start's second pass, then runs until the updater ends (real time for the transfers).
  bool finish(int realTimeoutMs = 20000);

  std::vector<std::string> lines() const;
  std::string errors() const { return m_err.str(); }
  int exitCode() const { return m_console->exitCode(); }
  bool ended() const { return m_console->ended(); }
  UpdateMain& logic() { return m_console->logic(); }

  ManualEventLoop loop;
  RecordingShell shell;

 private:
  std::string m_host, m_dir;
  CurlHttpClient m_http;
  std::unique_ptr<ProgramFolder> m_folder;
  std::ostringstream m_out, m_err;
  std::unique_ptr<ThreadTaskRunner> m_workers;
  std::unique_ptr<UpdateConsole> m_console;
};

}  // namespace varonel::test
