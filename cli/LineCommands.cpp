#include "cli/LineCommands.h"

#include <charconv>
#include <map>
#include <vector>

#include "cli/SessionCommands.h"
#include "client/netcfg/DnsChoices.h"

namespace varonel {

namespace {

// The longest one batch pass over an area waits: the batch test's echo time-out and some slack.
constexpr int kBatchPassMs = 6000;
// A switch of the settings that is on.
constexpr const char* kOn = "2";

// The row of the shown table whose line has that name, -1 when none.
int rowOf(const MainView& v, const std::string& name) {
  for (std::size_t i = 0; i < v.vt1.rows.size(); ++i) {
    if (v.vt1.rows[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// The index of the area (by name, or by its index from 0 when no area has that name), -1 when there is none.
int areaIndex(const MainView& v, const std::string& area) {
  const auto& areas = v.AreaTxt2.items;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (areas[i] == area) return static_cast<int>(i);
  }
  int index = -1;
  const char* end = area.data() + area.size();
  const auto [ptr, ec] = std::from_chars(area.data(), end, index);
  if (area.empty() || ec != std::errc() || ptr != end || index < 0 || index >= static_cast<int>(areas.size()))
    return -1;
  return index;
}

}  // namespace

bool ListLines(ClientSession& s, bool ping, std::ostream& out) {
  const MainView& v = s.main->view;
  const std::vector<std::string> areas = v.AreaTxt2.items;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (s.loop.terminating()) return false;
    s.lines->ShowArea(static_cast<int>(i));
    const std::vector<ps> rows = v.vt1.rows;  // catalogue order, before the batch test sorts them
    std::map<std::uint64_t, std::string> measured;
    if (ping && !rows.empty()) {
      // One pass: the test runs until every row has an answer or its time-out, then it is stopped.
      s.latency->btn_speedClick();
      PumpUntil(s.loop, kBatchPassMs, [&] {
        for (const auto& r : v.vt1.rows) {
          if (r.delay == "NA") return false;
        }
        return true;
      });
      if (s.ctx.batchTestRunning) s.latency->btn_speedClick();
      for (const auto& r : v.vt1.rows)
        measured[r.rowId] = r.delay;
    }
    for (const auto& r : rows) {
      const auto m = measured.find(r.rowId);
      out << areas[i] << '\t' << r.name << '\t' << r.ip << '\t' << r.onlinerate << '\t' << r.marknum << '\t'
          << r.areaname << '\t' << r.zonename << '\t' << (m == measured.end() ? r.delay : m->second) << '\n';
    }
    out.flush();
  }
  return !s.loop.terminating();
}

int ConnectToLine(ClientSession& s, const ConnectRequest& request, std::ostream& err) {
  MainView& v = s.main->view;
  const bool anyArea = request.smart && request.area.empty();
  const int area = anyArea ? v.AreaTxt2.itemIndex : areaIndex(v, request.area);
  if (area < 0 && !anyArea) {
    err << "dravik-cli: no area \"" << request.area << "\" in the catalogue\n";
    return 2;
  }
  if (!anyArea) s.lines->ShowArea(area);
  if (!request.smart || !request.line.empty()) {
    const int row = rowOf(v, request.line);
    if (row < 0) {
      err << "dravik-cli: no line \"" << request.line << "\" in " << v.AreaTxt2.items[static_cast<std::size_t>(area)]
          << "\n";
      return 2;
    }
    s.lines->rowClick(row, false);
  }
  v.aichose.checked = request.smart;
  if (request.mode == "1") s.vpn->rb_pptpClick();
  if (request.mode == "2") s.vpn->rb_lp2pClick();
  // The options stand for the settings of this run only; the stored settings stay as they are. They are set after
  // the show sequence, which reads the stored DNS choice.
  ClientContext& ctx = s.ctx;
  if (!request.dns.empty()) {
    ctx.settings.selectdnsindex = request.dns;
    ctx.settings.selectdnsvalue = ChosenDnsList(request.dns, kManualDnsDefault);
    ctx.chosenDnsList = ctx.settings.selectdnsvalue;
  }
  if (request.blockLocal) ctx.settings.stoplocalcheck = std::string(kOn);

  s.followChanges();
  s.vpn->btn_connClick();
  s.printChanges();
  std::optional<std::int64_t> upSince;
  const std::function<bool()> finished = [&] {
    if (s.loop.terminating()) return true;
    if (!s.linkWasUp()) return s.vpn->state() == ConnectionState::Idle;
    if (!upSince) upSince = s.loop.ticks();
    return request.forSeconds && s.loop.ticks() - *upSince >= std::int64_t{*request.forSeconds} * 1000;
  };
  while (!PumpUntil(s.loop, 60000, finished)) {
  }
  if (!s.loop.terminating() && s.vpn->state() != ConnectionState::Idle) s.vpn->btn_disconnClick();
  s.printChanges();
  return s.linkWasUp() ? 0 : 1;
}

}  // namespace varonel
