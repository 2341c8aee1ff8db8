/*
 * Fetches the user's game route list on a one-shot worker and turns the JSON reply into a
 * GameRouteState. The worker posts the result to the event loop, where it replaces m_state only
 * while the object is still alive. A reply id of "7" means no game, and "1" carries an INI text
 * that becomes the route list.
 */
#include "client/netcfg/GameRouteList.h"

#include "client/api/Json.h"
#include "client/api/ServiceCalls.h"

namespace varonel {

namespace {

std::string ExpandLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The reply carries line breaks as the four characters backslash, r, backslash, n. Each such
    // run becomes a real CR LF before parsing. Near the end, compare sees fewer than four
    // characters and never matches.
    if (text.compare(i, 4, "\\r\\n") == 0) {
      out += "\r\n";
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

void ReadGameInfo(GameRouteState& s) {
  if (!s.list) return;
  s.name = s.list->value("gameinfo", "name");
  s.area = s.list->value("gameinfo", "area");
  s.region = s.list->value("gameinfo", "region");
  s.zone = s.list->value("gameinfo", "zone");
}

}  // namespace

GameRouteList::GameRouteList(ClientContext& ctx, EventLoop& loop, HttpClient& http, const HostConfig& hosts,
                             TaskRunner& workers)
    : m_ctx(ctx), m_loop(loop), m_http(http), m_hosts(hosts), m_worker(workers) {}

GameRouteState GameRouteList::Interpret(const std::string& body) {
  GameRouteState s;
  if (body.empty()) return s;
  const auto json = ReadJsonObject(body);
  if (!json) return s;
  if (auto simstr = json->text("simstr")) s.simstr = *simstr;
  const std::string id = json->text("id").value_or("");
  if (id == "7") {
    s.noGame = "2";
    s.ready = true;
  } else if (id == "1") {
    s.list =
        std::make_shared<const IniDocument>(IniDocument::Parse(ExpandLineBreaks(json->text("inistr").value_or(""))));
    ReadGameInfo(s);
    s.ready = true;
  } else {
    // Any other id, a missing one included, leaves ready false, so readers see neither a game nor
    // a no-game answer.
    s.errorState = "2";
  }
  return s;
}

bool GameRouteList::FetchGameRoutes() {
  if (m_worker.running()) return false;
  m_state = GameRouteState{};
  if (onFetchStarted) onFetchStarted();
  const std::vector<std::string> values{m_ctx.userName, m_ctx.userPassword, m_ctx.codes.accountCheckCode};
  const ServerDomains domains = m_ctx.domains;
  // Values and domains are copied so the worker never reads ClientContext. alive is shared so a
  // result arriving after destruction is dropped.
  return m_worker.start([this, &http = m_http, &loop = m_loop, hosts = m_hosts, values, domains, alive = m_alive] {
    const HttpReply reply = PostEndpoint(http, domains, hosts, Endpoint::RouteList, values);
    GameRouteState result = Interpret(reply.ok ? reply.body : std::string());
    loop.post([this, alive, result = std::move(result)]() mutable {
      if (*alive) m_state = std::move(result);
    });
  });
}

GameRouteList::~GameRouteList() {
  *m_alive = false;
}

void GameRouteList::rereadGameInfo() {
  ReadGameInfo(m_state);
}

}  // namespace varonel
