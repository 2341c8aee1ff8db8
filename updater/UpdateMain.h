#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/EventLoop.h"
#include "base/TaskRunner.h"
#include "client/api/HttpClient.h"
#include "client/core/HostConfig.h"
#include "platform/Shell.h"
#include "updater/FileDownload.h"
#include "updater/ProgramFolder.h"
#include "updater/UpdateDescription.h"
#include "updater/UpdateView.h"

namespace varonel {

// What the updater's logic works with.
struct UpdaterParts {
  EventLoop& loop;
  TaskRunner& workers;  // the description request and the downloads run here
  HttpClient& http;     // the description request
  ProgramFolder& folder;
  Shell& shell;  // starts the client at the end
  HostConfig hosts;
  std::function<void(int exitCode)> quit;         // the updater ends
  std::function<void()> changed;                  // the view changed
  std::function<void(const std::string&)> debug;  // one line per downloaded file
};

// The updater window's logic. The description is read and every file downloaded off the loop's thread; the loop
// only sees the results, the progress and a stall watch, so the window stays painted and a stall is timed in the
// loop's time. Files are replaced only when every download succeeded, all at once (StagedFiles).
class UpdateMain {
 public:
  enum class Stage {
    Created,
    Reading,      // the description request is under way
    Waiting,      // for a button (or the forced start)
    Blocked,      // another updater runs, or the folder cannot be written: only "取消更新" is left, which ends
    Downloading,  // the update runs
    Ended,
  };
  static constexpr int kStallMs = 30000;  // a download without data this long has failed
  static constexpr int kForcedStartMs = 1000;

  explicit UpdateMain(UpdaterParts parts);
  ~UpdateMain();
  UpdateMain(const UpdateMain&) = delete;
  UpdateMain& operator=(const UpdateMain&) = delete;

  UpdateView view;

  void FormCreate();
  void FormShow();
  void startupdateClick();
  void cancelupdateClick();
  void updatetime1Timer();
  // The window is closed by other means (the console without an answer): ends without starting anything.
  void close(int exitCode);

  Stage stage() const { return m_stage; }
  bool ended() const { return m_stage == Stage::Ended; }
  int exitCode() const { return m_exitCode; }
  const UpdateDescription& description() const { return m_d; }
  Timer& updatetime1() { return *m_updatetime1; }
  // HEAD and GET requests the downloads started so far, as the loop has seen them.
  int requestsStarted() const { return m_requestsStarted; }

 private:
  struct Transfer;
  void descriptionArrived(const std::string& body);
  void update();
  void downloadNext();
  void downloadDone(const DownloadResult& result);
  void progress(std::int64_t received);
  void stallCheck();
  void fail(const std::string& error);
  void end(int exitCode, bool startClient);
  void showProgressLabel(const std::string& text);
  void notify();
  // Posts f to the loop, dropped once this object is gone or the transfer it belongs to is over.
  std::function<void(std::function<void()>)> poster(std::uint64_t transfer);

  UpdaterParts m_p;
  UpdateDescription m_d;
  Stage m_stage = Stage::Created;
  int m_exitCode = 1;
  std::unique_ptr<Timer> m_updatetime1;
  std::unique_ptr<Timer> m_stallTimer;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

  std::unique_ptr<StagedFiles> m_staged;
  std::vector<std::string> m_targets;  // resolved targets of the file list
  std::string m_mainTarget;
  std::size_t m_index = 0;
  std::string m_currentName;  // the file being downloaded
  std::uint64_t m_transfer = 0;
  std::shared_ptr<std::atomic<bool>> m_cancel;
  bool m_stalled = false;
  std::int64_t m_lastActivity = 0;
  int m_requestsStarted = 0;
};

}  // namespace varonel
