#include "updater/UpdateMain.h"

#include <unistd.h>

#include <cstdio>

#include "client/api/CheckCodes.h"
#include "client/api/ServiceCalls.h"

namespace varonel {
namespace {

constexpr const char* kCannotUpdate = "无法更新，请稍后再试。";
constexpr const char* kNoData = "更新数据未获取，请稍后再试。";
constexpr const char* kFailed = "更新失败: ";

std::string percentText(const std::string& name, std::int64_t position, std::int64_t max) {
  char buf[64];
  std::snprintf(buf, sizeof buf, ": %.2f%%", static_cast<double>(position) / static_cast<double>(max) * 100.0);
  return "正在更新 " + name + buf;
}

}  // namespace

// The progress of one download, written by its thread and read by the loop: one posted update at a time.
struct UpdateMain::Transfer {
  std::atomic<std::int64_t> received{0};
  std::atomic<bool> posted{false};
};

UpdateMain::UpdateMain(UpdaterParts parts) : m_p(std::move(parts)) {
  m_updatetime1 = m_p.loop.createTimer([this] { updatetime1Timer(); });
  m_updatetime1->setInterval(kForcedStartMs);
  m_stallTimer = m_p.loop.createTimer([this] { stallCheck(); });
  m_stallTimer->setInterval(1000);
}

UpdateMain::~UpdateMain() {
  *m_alive = false;
  if (m_cancel) m_cancel->store(true);
}

std::function<void(std::function<void()>)> UpdateMain::poster(std::uint64_t transfer) {
  return [this, alive = m_alive, transfer, &loop = m_p.loop](std::function<void()> f) {
    loop.post([this, alive, transfer, f = std::move(f)] {
      if (*alive && transfer == m_transfer && m_stage == Stage::Downloading) f();
    });
  };
}

void UpdateMain::notify() {
  if (m_p.changed) m_p.changed();
}

void UpdateMain::FormCreate() {
  view.ProgressLabel1.visible = false;
  view.ProgressBar1.visible = false;
  view.titlelabel.text.clear();
  view.contentlabel.text.clear();
  notify();
}

void UpdateMain::FormShow() {
  if (m_stage != Stage::Created) return;
  // A folder that cannot be written, or another updater at work: say so and offer only "取消更新".
  std::string error;
  if (!m_p.folder.writable()) {
    error = "程序目录 " + m_p.folder.path() + " 不可写，无法在此更新，请从官网下载新版本。";
  } else if (m_p.folder.lock(error) == ProgramFolder::LockResult::Taken) {
    error.clear();
  }
  if (!error.empty()) {
    m_stage = Stage::Blocked;
    view.startupdate.visible = false;
    showProgressLabel(error);
    return;
  }
  m_stage = Stage::Reading;
  view.startupdate.enabled = view.cancelupdate.enabled = false;
  notify();
  m_p.workers.run([this, alive = m_alive, &loop = m_p.loop, &http = m_p.http, hosts = m_p.hosts] {
    const HttpReply reply =
        PostEndpoint(http, ServerDomains{}, hosts, Endpoint::UpdateDescription, {kUpdateCheckText, kUpdateCheckText});
    loop.post([this, alive, body = reply.body] {
      if (*alive) descriptionArrived(body);
    });
  });
}

void UpdateMain::descriptionArrived(const std::string& body) {
  if (m_stage != Stage::Reading) return;
  // An unreadable reply leaves the window blank, like a missing one.
  if (!body.empty()) ReadUpdateDescription(body, m_d);
  if (m_d.updateset == "1") {
    view.titlelabel.text = m_d.netversion.empty() ? "" : "发现新版本: " + m_d.netversion;
    view.contentlabel.text = m_d.notes;
  }
  m_stage = Stage::Waiting;
  view.startupdate.enabled = view.cancelupdate.enabled = true;
  if (m_d.forceupdate == "1") {
    view.startupdate.visible = view.cancelupdate.visible = false;
    m_updatetime1->setEnabled(true);
  }
  notify();
}

void UpdateMain::updatetime1Timer() {
  m_updatetime1->setEnabled(false);
  if (m_d.forceupdate == "1") update();
}

void UpdateMain::startupdateClick() {
  if (m_stage == Stage::Waiting && view.startupdate.visible && view.startupdate.enabled) update();
}

void UpdateMain::cancelupdateClick() {
  if (!view.cancelupdate.visible || !view.cancelupdate.enabled) return;
  if (m_stage == Stage::Waiting) end(1, true);
  if (m_stage == Stage::Blocked) end(1, false);
}

void UpdateMain::close(int exitCode) {
  if (m_stage == Stage::Ended) return;
  if (m_cancel) m_cancel->store(true);
  m_staged.reset();
  end(exitCode, false);
}

void UpdateMain::update() {
  if (m_stage != Stage::Waiting) return;
  if (m_d.updateset != "1") {
    end(1, false);
    return;
  }
  if (!m_p.folder.isRegularFile(m_d.mainfile)) {
    showProgressLabel(kCannotUpdate);
    return;
  }
  if (m_d.files.empty()) {
    showProgressLabel(kNoData);
    return;
  }
  // Every name is checked before anything is written.
  m_targets.clear();
  for (const auto& f : m_d.files) {
    const ProgramFolder::Resolved r = m_p.folder.resolve(f.filename);
    if (!r.ok()) {
      showProgressLabel(kFailed + r.error);
      end(1, true);
      return;
    }
    m_targets.push_back(r.path);
  }
  m_mainTarget = m_p.folder.resolve(m_d.mainfile).path;
  m_stage = Stage::Downloading;
  view.startupdate.enabled = view.cancelupdate.enabled = false;
  view.ProgressLabel1.visible = view.ProgressBar1.visible = true;
  m_staged = std::make_unique<StagedFiles>(m_p.folder);
  m_index = 0;
  notify();
  downloadNext();
}

void UpdateMain::downloadNext() {
  if (m_index == m_d.files.size()) {
    std::string error;
    if (!m_staged->commit(m_mainTarget, error)) {
      fail(error);
      return;
    }
    m_staged.reset();
    end(0, true);
    return;
  }
  const UpdateFileEntry& f = m_d.files[m_index];
  view.ProgressBar1.position = 0;
  view.ProgressBar1.max = 0;
  m_currentName = f.filename;
  if (m_p.debug) m_p.debug("fileurl: " + f.fileurl + "filename: " + f.filename);
  std::string error;
  const int fd = m_staged->create(m_targets[m_index], error);
  const int own = fd < 0 ? -1 : ::dup(fd);
  if (own < 0) {
    fail(error.empty() ? "无法创建 " + m_targets[m_index] + ".tmp" : error);
    return;
  }
  ++m_transfer;
  m_cancel = std::make_shared<std::atomic<bool>>(false);
  m_stalled = false;
  m_lastActivity = m_p.loop.ticks();
  m_stallTimer->setEnabled(true);
  notify();

  auto transfer = std::make_shared<Transfer>();
  auto post = poster(m_transfer);
  DownloadHooks hooks;
  hooks.requestStarted = [this, post] {
    post([this] {
      ++m_requestsStarted;
      m_lastActivity = m_p.loop.ticks();
    });
  };
  hooks.lengthKnown = [this, post](std::int64_t length) {
    post([this, length] {
      view.ProgressBar1.max = length;
      m_lastActivity = m_p.loop.ticks();
      notify();
    });
  };
  hooks.received = [this, post, transfer](std::int64_t bytes) {
    transfer->received.store(bytes);
    if (transfer->posted.exchange(true)) return;
    post([this, transfer] {
      transfer->posted.store(false);
      progress(transfer->received.load());
    });
  };
  m_p.workers.run([url = f.fileurl, own, hooks = std::move(hooks), cancel = m_cancel, post, transfer, this] {
    const DownloadResult result = DownloadToFile(url, own, hooks, *cancel);
    ::close(own);
    post([this, result, transfer] {
      // The last bytes may still wait in a posted update: show them first.
      if (transfer->posted.exchange(false)) progress(transfer->received.load());
      downloadDone(result);
    });
  });
}

void UpdateMain::progress(std::int64_t received) {
  m_lastActivity = m_p.loop.ticks();
  view.ProgressBar1.position = received;
  if (view.ProgressBar1.max > 0) view.ProgressLabel1.text = percentText(m_currentName, received, view.ProgressBar1.max);
  notify();
}

void UpdateMain::stallCheck() {
  if (m_stage != Stage::Downloading || !m_cancel) {
    m_stallTimer->setEnabled(false);
    return;
  }
  if (m_p.loop.ticks() - m_lastActivity < kStallMs) return;
  m_stalled = true;
  m_cancel->store(true);
  m_stallTimer->setEnabled(false);
}

void UpdateMain::downloadDone(const DownloadResult& result) {
  m_stallTimer->setEnabled(false);
  if (!result.ok) {
    const std::string why = m_stalled ? std::to_string(kStallMs / 1000) + "秒未收到数据" : result.error;
    fail("下载 " + m_currentName + " 失败: " + why);
    return;
  }
  ++m_index;
  downloadNext();
}

void UpdateMain::fail(const std::string& error) {
  if (m_staged) m_staged->discard();
  m_staged.reset();
  showProgressLabel(kFailed + error);
  end(1, true);
}

void UpdateMain::end(int exitCode, bool startClient) {
  if (m_stage == Stage::Ended) return;
  m_stage = Stage::Ended;
  m_exitCode = exitCode;
  m_updatetime1->setEnabled(false);
  m_stallTimer->setEnabled(false);
  if (startClient && m_p.folder.isRegularFile(m_d.mainfile)) m_p.shell.open(m_p.folder.resolve(m_d.mainfile).path);
  notify();
  if (m_p.quit) m_p.quit(exitCode);
}

void UpdateMain::showProgressLabel(const std::string& text) {
  view.ProgressLabel1.visible = true;
  view.ProgressLabel1.text = text;
  notify();
}

}  // namespace varonel
