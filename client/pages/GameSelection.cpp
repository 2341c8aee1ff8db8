#include "client/pages/GameSelection.h"

#include "client/api/EndpointTable.h"
#include "client/core/Language.h"
#include "client/pages/GameChoice.h"

namespace varonel {

GameSelection::GameSelection(Services& services, MainView& main) : m_s(services), m_main(main) {}

void GameSelection::FormShow() {
  const ClientContext& ctx = m_s.ctx;
  auto L = [&](const char* zh, const char* en) { return Localised(ctx, zh, en); };
  view.caption = L("选择游戏", "select game");
  view.hotTab = L("热门游戏", "hot game");
  view.listTab = L("游戏大全", "game list");
  view.otherTab = L("其它游戏", "other game");
  view.otherText =
      ctx.uiLanguage == 3
          ? ToTraditional(
                "如果游戏大全中没有包含您所玩的游戏，请选择点击  \"其他所有游戏\"  即可;也可以联系客服手动添加")
          : L("如果游戏大全中没有包含您所玩的游戏，请选择点击 “其他所有游戏” 即可；也可以联系客服手动添加",
              "If the game does not include the game list, please contact customer service or click on all other "
              "games");
  view.sBitBtn1 = L("其它所有游戏", "all other games");
  view.wb1.navigate(EndpointUrl(Endpoint::HotGames, ctx.domains, m_s.hosts));
  view.wb2.navigate(EndpointUrl(Endpoint::GameList, ctx.domains, m_s.hosts));
}

void GameSelection::NavigationComplete(const std::string& url) {
  if (m_done || !IsGameChoiceAddress(url)) return;
  m_done = true;
  // An address that does not read leaves the labels as they were; the message and the close come all the same.
  if (auto choice = ReadGameChoice(url)) {
    m_s.ctx.game = GameSelectionValues{choice->id, choice->name, choice->area, choice->gameClass};
    m_main.captions["gamenameinfo"] = choice->name;
    m_main.captions["gameareainfo"] = choice->area;
    m_main.captions["gameclassinfo"] = choice->gameClass;
    m_main.addgame.caption = Localised(m_s.ctx, "更换游戏", "ChangeGame");
  }
  chosen();
}

void GameSelection::sBitBtn1Click() {
  if (m_done) return;
  m_done = true;
  GameSelectionValues& game = m_s.ctx.game;
  game.name = Localised(m_s.ctx, "其它所有游戏", "all other games");
  game.area.clear();
  game.gameClass.clear();
  m_main.captions["gameareainfo"] = "";
  m_main.captions["gameclassinfo"] = "";
  m_main.captions["gamenameinfo"] = game.name;
  m_main.addgame.caption = Localised(m_s.ctx, "更换游戏", "ChangeGame");
  chosen();
}

void GameSelection::chosen() {
  m_s.prompts.message(Localised(m_s.ctx, "请您选择好游戏后，再选择一条合适的线路，最后点击启动加速",
                                "Please select a good game, then choose a suitable line, and finally click Connect"),
                      m_s.ctx.applicationTitle, MessageIcon::None);
  view.closed = true;
}

}  // namespace varonel
