#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/lines/window/LinesWindow.h"
#include "platform/Pinger.h"

namespace varonel {

// The speed-test window `TForm1`: a list and the button "重新测试".
struct SpeedTestView {
  std::string caption = "速度测试";
  std::vector<std::string> list;
  Button retry{"重新测试"};
  bool visible = false;
};

// The smart choice's best line so far; the smart choice starts it at 1000 ms.
struct SmartBest {
  int delay = 1000;
  std::string name;
  std::string ip;
};

// One pass of the smart choice: its own rows (`vt2`), the flag that stops it, and the best line so far. Shared with
// the echoes in flight, so that a pass given up by its caller is still there when the last answer comes back.
struct SmartPass {
  RowTable<ps> rows;
  std::atomic<bool> running{true};
  SmartBest best;
};

// Latency measurements of the lines: the batch test of every row of `vt1`, the label test of the selected line,
// the smart-choice pass over `vt2`, and the speed-test window. Echo results come back on the pinger's threads and
// are handed to the UI thread, where rows are found by their id; a row rebuilt meanwhile simply gets nothing.
class LatencyTester {
 public:
  LatencyTester(Services& services, MainFrame& main, LinesWindow& lines, Pinger& pinger);
  ~LatencyTester();

  SpeedTestView speedTest;
  // Called when the speed-test window should be shown (it is not modal).
  std::function<void()> onShowSpeedTest;

  // `btn_speed`: starts or stops the batch test by its caption.
  void btn_speedClick();
  // The stop steps a connection coming up runs (without the final sort).
  void stopBatchForConnection();
  // The single-line label test of the focused row.
  void PingSelectedLine();
  // One pass of the smart choice over the pass's rows while its `running` holds; its `best` is updated on the UI
  // thread. `done` runs on the UI thread when every queued echo of the pass has come back.
  void PingSmartRows(std::shared_ptr<SmartPass> pass, std::function<void()> done = nullptr);
  // The speed-test window for the selected line ("单个测速", `cesu`, "重新测试").
  void ShowSpeedTestWindow();

  // Echoes of the batch test now waiting for their answer.
  int batchInFlight() const { return m_batchInFlight; }
  static constexpr int kMaxBatchInFlight = 40;

 private:
  void batchTick();
  void stopBatch(bool sort);
  ps* rowById(RowTable<ps>& table, std::uint64_t id);

  Services& m_s;
  MainFrame& m_main;
  LinesWindow& m_lines;
  Pinger& m_pinger;
  std::unique_ptr<Timer> m_batchTimer;  // paces the batch worker: one row every 10 ms
  std::size_t m_nextRow = 0;
  int m_batchInFlight = 0;
  std::uint64_t m_batchRun = 0;  // results of an earlier run are dropped
  std::shared_ptr<bool> m_alive;
};

// A measured delay as the client shows it: the reply time times 0.9, truncated.
int ShownDelay(int replyMs);

}  // namespace varonel
