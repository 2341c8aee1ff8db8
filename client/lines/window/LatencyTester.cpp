#include "client/lines/window/LatencyTester.h"

#include "client/core/Language.h"
#include "client/core/Utf8.h"
#include "client/lines/AddressCodec.h"
#include "client/lines/SplitFields.h"

namespace varonel {

namespace {
constexpr int kPayload = 56;
constexpr int kTtl = 64;
constexpr int kSpeedTestPayload = 32;

std::string lowerAscii(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}
}  // namespace

int ShownDelay(int replyMs) {
  return static_cast<int>(static_cast<long long>(replyMs) * 9 / 10);
}

LatencyTester::LatencyTester(Services& services, MainFrame& main, LinesWindow& lines, Pinger& pinger)
    : m_s(services), m_main(main), m_lines(lines), m_pinger(pinger), m_alive(std::make_shared<bool>(true)) {
  m_batchTimer = m_s.loop.createTimer([this] { batchTick(); });
  m_batchTimer->setInterval(10);
}

LatencyTester::~LatencyTester() {
  *m_alive = false;
}

ps* LatencyTester::rowById(RowTable<ps>& table, std::uint64_t id) {
  for (auto& r : table.rows) {
    if (r.rowId == id) return &r;
  }
  return nullptr;
}

void LatencyTester::btn_speedClick() {
  MainView& v = m_main.view;
  if (TrimControl(m_lines.selectedLine()).empty()) {
    v.IPAddrTxt.enabled = true;
    return;
  }
  const std::string pause = Localised(m_s.ctx, "暂停测速", "Pause Speed");
  if (v.btn_speed.caption != pause) {
    v.vt1.sortColumn = 1;
    v.vt1.ascending = true;
    m_s.ctx.batchTestRunning = true;
    ++m_batchRun;
    m_nextRow = 0;
    m_batchTimer->setEnabled(true);
    v.btn_speed.caption = pause;
    m_lines.Timer1().setEnabled(true);
  } else {
    stopBatch(true);
  }
}

void LatencyTester::stopBatchForConnection() {
  if (m_s.ctx.batchTestRunning || m_batchTimer->enabled()) stopBatch(false);
}

void LatencyTester::stopBatch(bool sort) {
  m_s.ctx.batchTestRunning = false;
  m_main.view.btn_speed.caption = Localised(m_s.ctx, "批量测速", "Bat Speed");
  if (sort) m_lines.sortTable();
  m_batchTimer->setEnabled(false);
  m_lines.Timer1().setEnabled(false);
}

void LatencyTester::batchTick() {
  if (!m_s.ctx.batchTestRunning) {
    m_batchTimer->setEnabled(false);
    return;
  }
  auto& table = m_main.view.vt1;
  if (m_nextRow >= table.rows.size()) {
    m_lines.sortTable();
    m_nextRow = 0;
    if (table.rows.empty()) return;
  }
  // At most 40 echoes in flight; the row waits for a free slot.
  if (m_batchInFlight >= kMaxBatchInFlight) return;
  const ps& row = table.rows[m_nextRow++];
  const std::uint64_t id = row.rowId;
  const std::uint64_t run = m_batchRun;
  ++m_batchInFlight;
  EventLoop& loop = m_s.loop;
  auto alive = m_alive;
  m_pinger.echoAsync(row.ip, kPayload, kTtl, 4000, [this, &loop, alive, id, run](const EchoResult& r) {
    loop.post([this, alive, id, run, r] {
      if (!*alive) return;
      --m_batchInFlight;
      // A stopped (or restarted) test drops what was still in flight.
      if (!m_s.ctx.batchTestRunning || run != m_batchRun) return;
      ps* row = rowById(m_main.view.vt1, id);
      if (!row) return;
      if (r.replied) {
        row->delay = std::to_string(ShownDelay(r.timeMs));
      } else {
        row->delay = Localised(m_s.ctx, "禁ping", "Unknown");
        row->losttimes += 1;
      }
    });
  });
}

void LatencyTester::PingSelectedLine() {
  auto& table = m_main.view.vt1;
  if (table.focusedRow < 0 || table.focusedRow >= static_cast<int>(table.rows.size())) return;
  const std::string ip = table.rows[static_cast<std::size_t>(table.focusedRow)].ip;
  EventLoop& loop = m_s.loop;
  auto alive = m_alive;
  m_pinger.echoAsync(ip, kPayload, kTtl, 1000, [this, &loop, alive](const EchoResult& r) {
    if (!r.replied) return;
    loop.post([this, alive, r] {
      if (!*alive) return;
      m_main.view.linelabel.text =
          "当前节点：" + m_lines.selectedLine() + " | 延时：" + std::to_string(ShownDelay(r.timeMs)) + "ms";
    });
  });
}

void LatencyTester::PingSmartRows(std::shared_ptr<SmartPass> pass, std::function<void()> done) {
  auto pending = std::make_shared<int>(0);
  auto doneFn = std::make_shared<std::function<void()>>(std::move(done));
  EventLoop& loop = m_s.loop;
  auto alive = m_alive;
  std::vector<std::pair<std::uint64_t, std::string>> targets;
  for (const auto& r : pass->rows.rows)
    targets.emplace_back(r.rowId, r.ip);
  for (const auto& [id, ip] : targets) {
    if (!pass->running) break;
    ++*pending;
    m_pinger.echoAsync(ip, kPayload, kTtl, 1000,
                       [this, &loop, pass, alive, pending, doneFn, id = id](const EchoResult& r) {
                         loop.post([this, pass, alive, pending, doneFn, id, r] {
                           if (!*alive) return;
                           // The measurement and the best-result update are one step on the UI thread.
                           if (ps* row = rowById(pass->rows, id)) {
                             const int delay = r.replied ? ShownDelay(r.timeMs) : 10000;
                             row->delay = std::to_string(delay);
                             if (delay < pass->best.delay) {
                               pass->best.delay = delay;
                               pass->best.name = row->name;
                               pass->best.ip = row->ip;
                             }
                           }
                           if (--*pending == 0 && *doneFn) (*doneFn)();
                         });
                       });
  }
  if (*pending == 0 && *doneFn) loop.post([doneFn] { (*doneFn)(); });
}

void LatencyTester::ShowSpeedTestWindow() {
  MainView& v = m_main.view;
  const std::string selected = m_lines.selectedLine();
  if (lowerAscii(selected).find("选择服务器") != std::string::npos || TrimControl(selected).empty()) {
    v.IPAddrTxt.enabled = true;
    return;
  }
  const std::string value = m_lines.catalog.value(m_lines.selectedArea(), selected);
  if (value.empty()) {
    m_s.prompts.message(
        Localised(m_s.ctx, "发生错误，请关闭程序再重新运行", "Error occurred, please close the program to run"),
        m_s.ctx.applicationTitle, MessageIcon::None);
    return;
  }
  const std::string address = UnscrambleAddress(SplitFields(value, ",")[0]);
  speedTest.list.clear();
  speedTest.caption = Localised(m_s.ctx, "速度测试", "Test Speed");
  speedTest.retry.caption = Localised(m_s.ctx, "重新测试", "Retry Test");
  speedTest.visible = true;
  if (onShowSpeedTest) onShowSpeedTest();
  v.cesu.enabled = false;
  for (int i = 0; i < 7; ++i) {
    const EchoResult r = m_pinger.echo(address, kSpeedTestPayload, kTtl, 1000);
    m_s.loop.processPending();
    const std::string name = m_lines.selectedLine();
    if (name.empty()) {
      m_s.prompts.message(Localised(m_s.ctx, "发生错误，请关闭程序再重新运行", "The error occurred, please retry"),
                          m_s.ctx.applicationTitle, MessageIcon::None);
    }
    const std::string shortName = name.substr(0, name.find(','));
    if (r.replied && r.timeMs == 0) {
      speedTest.list.push_back(shortName + ":  time<1" + std::to_string(r.timeMs) + " ms");
    } else if (r.replied && r.timeMs < 1000) {
      speedTest.list.push_back(shortName + ":  time=" + std::to_string(r.timeMs) + " ms");
    } else {
      speedTest.list.push_back("Request timed out.");
    }
  }
  v.cesu.enabled = true;
}

}  // namespace varonel
