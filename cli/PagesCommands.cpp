#include "cli/PagesCommands.h"

#include "client/pages/GameSelection.h"
#include "client/pages/MainActions.h"
#include "client/pages/PageWindows.h"

namespace varonel {

void PrintPages(ClientSession& s, std::ostream& out) {
  Services& services = *s.runtime->services;
  MainView& view = s.main->view;
  auto line = [&](const std::string& name, const std::string& url) { out << name << "\t" << url << "\n"; };
  line("web1", view.web1.url);
  line("web2", view.web2.url);
  for (PageWindow page : AllPageWindows()) {
    const PagePlan plan = PlanPage(page, s.ctx, services.hosts);
    line(plan.name, plan.url);
  }
  line("accountsite", MainActions(services, view).accountSiteUrl());
  const BootstrapValues& b = s.ctx.bootstrap;
  const std::string* left[] = {&b.leftbtn1url, &b.leftbtn2url, &b.leftbtn3url, &b.leftbtn4url};
  for (int i = 0; i < 4; ++i)
    if (!left[i]->empty()) line("leftbtn" + std::to_string(i + 1), *left[i]);
  GameSelection games(services, view);
  games.FormShow();
  line("hotgames", games.view.wb1.url);
  line("gamelist", games.view.wb2.url);
  out << std::flush;
}

}  // namespace varonel
