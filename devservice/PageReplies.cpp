#include "devservice/PageReplies.h"

#include "devservice/AccountReplies.h"

namespace varonel {

std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

Reply HtmlPage(const std::string& title, const std::string& body) {
  return Reply::text("<!DOCTYPE html>\n<html><head><title>" + HtmlEscape(title) +
                     "</title></head>\n<body style=\"background:#353b4a;color:#ffffff\">\n" + body +
                     "\n</body></html>\n");
}

Reply FixedPage(Endpoint page, const ServiceCall& call, ServiceState& state) {
  switch (page) {
    case Endpoint::LoginBanner:
      return HtmlPage("top", "<h2>Varonel加速器</h2><p>畅玩全球游戏，一键加速</p>");
    case Endpoint::MainBanner:
      return HtmlPage("maintop", "<p>欢迎使用Varonel加速器，祝您游戏愉快</p>");
    case Endpoint::UserAgreement:
      return HtmlPage("用户协议", "<h3>用户协议</h3><p>本协议是您与本服务之间关于使用加速服务的约定（演示文本）。</p>");
    case Endpoint::PrivacyPolicy:
      return HtmlPage("隐私政策", "<h3>隐私政策</h3><p>我们只收集提供服务所必需的信息（演示文本）。</p>");
    case Endpoint::RenewalAgreement:
      return HtmlPage("续费服务协议", "<h3>续费服务协议</h3><p>购买套餐即表示同意本协议（演示文本）。</p>");
    case Endpoint::GamePrePage:
      return HtmlPage("gamepre", "<p>正在加载游戏页面...</p>");
    case Endpoint::AccountSite:
      return HtmlPage("Varonel", "<h2>Varonel 帐户中心</h2><p>开发服务（" + HtmlEscape(call.self) + "）</p>");
    case Endpoint::DownloadSite:
      return HtmlPage("下载", "<p>最新版本: " + HtmlEscape(state.data.update.netversion) + "</p>");
    case Endpoint::LeftButtonPage:
      return HtmlPage("使用帮助", "<p>选择线路后点击启动加速即可。</p>");
    default:
      return Reply::malformed(404, "no such page");
  }
}

Reply AccountPage(Endpoint page, const ServiceCall& call, ServiceState& state) {
  const std::string& user = call.value(0);
  const DemoAccount* a = state.account(user);
  if (!a || call.value(1) != AccountCodeOf(user)) {
    Reply r = HtmlPage("错误", "<p id=\"error\">参数错误，请重新登录</p>");
    r.refusal = !a ? "unknown user \"" + user + "\"" : "wrong secstr \"" + call.value(1) + "\" for \"" + user + "\"";
    return r;
  }
  const std::string who = "<p>用户名: <span id=\"user\">" + HtmlEscape(a->user) + "</span></p>";
  switch (page) {
    case Endpoint::RechargePage: {
      std::string list = "<ul id=\"packages\">";
      for (const auto& p : state.data.packages) {
        list += "<li>" + HtmlEscape(p.name) + " " + HtmlEscape(p.retail) + "元</li>";
      }
      return HtmlPage("充值续费", who + list + "</ul>");
    }
    case Endpoint::RealNamePage: {
      if (a->realnamevalue == "2") return HtmlPage("实名认证", who + "<p id=\"realname\">已认证</p>");
      const std::string link =
          "http://" + call.self + "/api/pc/ztnetpc/realname_done.php?UserName=" + a->user + "&secstr=" + call.value(1);
      return HtmlPage("实名认证", who + "<p id=\"realname\">未认证</p><a id=\"verify\" href=\"" + HtmlEscape(link) +
                                      "\">完成实名认证</a>");
    }
    case Endpoint::RechargeLogPage: {
      std::string rows = "<ul id=\"log\">";
      for (const auto& [id, order] : state.orders) {
        if (order.user == a->user) rows += "<li>" + HtmlEscape(id) + (order.paid ? " 已支付" : " 未支付") + "</li>";
      }
      return HtmlPage("充值记录", who + rows + "</ul>");
    }
    case Endpoint::UserInfoPage:
      return HtmlPage("用户信息", who + "<p id=\"remain\">" + HtmlEscape(a->remainstr) + "</p><p id=\"realname\">" +
                                      (a->realnamevalue == "2" ? "已认证" : "未认证") + "</p>");
    default:
      return Reply::malformed(404, "no such page");
  }
}

Reply RealNameDonePage(const ServiceCall& call, ServiceState& state) {
  DemoAccount* a = state.account(call.value(0));
  if (!a || call.value(1) != AccountCodeOf(call.value(0))) {
    Reply r = HtmlPage("错误", "<p id=\"error\">参数错误，请重新登录</p>");
    r.refusal = "unknown user or wrong secstr";
    return r;
  }
  a->realnamevalue = "2";
  return HtmlPage("实名认证", "<p id=\"realname\">实名认证成功</p>");
}

Reply GamePage(const ServiceCall& call, ServiceState& state) {
  const std::string& user = call.value(0);
  if (!state.account(user) || call.value(1) != AccountCodeOf(user)) {
    Reply r = HtmlPage("游戏", "<p id=\"error\">参数错误</p>");
    r.refusal = "unknown user or wrong check code for \"" + user + "\"";
    return r;
  }
  return HtmlPage("游戏", "<input type=\"hidden\" id=\"vrcheck\" value=\"2022\"><p>热门游戏加速中</p>");
}

std::string GameChoiceUrl(const std::string& self, const DemoGameChoice& g) {
  return "http://" + self + "/sysadmin/gameapi/choose.php?WebGameJqId=" + g.id + "#id=" + g.id + "#name=" + g.name +
         "#area=" + g.area + "#class=" + g.gameClass;
}

Reply GameListPage(bool hotOnly, const ServiceCall& call, ServiceState& state) {
  std::string list = "<ul id=\"games\">";
  for (const auto& g : state.data.games) {
    if (hotOnly && !g.hot) continue;
    list += "<li><a href=\"" + HtmlEscape(GameChoiceUrl(call.self, g)) + "\">" + HtmlEscape(g.name) + "</a></li>";
  }
  return HtmlPage(hotOnly ? "热门游戏" : "游戏大全", list + "</ul>");
}

Reply GameChosenPage(const ServiceCall&, ServiceState&) {
  return HtmlPage("选择游戏", "<p>已选择游戏</p>");
}

}  // namespace varonel
