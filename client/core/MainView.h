#pragma once

#include <map>
#include <string>
#include <utility>

#include "client/core/LineRow.h"
#include "client/core/View.h"

namespace varonel {

// The main window's controls, named as the designer named them.
struct MainView {
  std::string caption;
  bool visible = false;
  bool minimized = false;

  // account and status
  Label usernamelabel, usertimelabel, versioninfolabel, localiplabel, userrzlabel, statuslabel, linelabel;
  // steps panel
  Panel sPanel1, sPanel2, sPanel3, sPanel4;
  Label numlabel1{"1", true, true, colors::kYellow}, numlabel2{"2", true, true, colors::kYellow},
      numlabel3{"3", true, true, colors::kYellow}, numlabel4{"4", true, true, colors::kYellow};
  Label txtlabel1{"添加游戏"}, txtlabel2{"选择节点"};
  // game
  Edit gamefilepath;
  CheckBox aichose{"智能选线"};
  // operator pages and left buttons
  Browser web1, web2;
  Button leftbtn1, leftbtn2, leftbtn3, leftbtn4;
  Button userinfobtn{"我的信息"}, reckonlogbtn{"充值记录"}, buybtn{"充值续费"};
  Button manualchose{"手动选择"}, rungame{"启动游戏"};
  Label rungamelabel{"您也可以从桌面或其它方式直接启动游戏均有加速效果"};
  Button btn_conn{"启动加速"}, btn_disconn{"停止加速", false};
  Label datalabel;   // traffic and online time
  Label jiasulabel;  // the game being accelerated
  // connection mode and the controls the connect procedure locks
  CheckBox rb_pptp{"模式一"}, rb_lp2p{"模式二", true}, sCheckBox1{"增强加密"};
  Button routetype{"全部游戏"}, cesu{"单个测速", false}, adset{"高级设置"}, addgame{"选择游戏"};
  std::string statusPanel0, statusPanel1;  // the two panels of `StatusBar1` (outside the visible area)
  bool hiddenToTray = false;

  // lines
  ComboBox AreaTxt2{{}, -1, false};   // area names; hidden
  ComboBox IPAddrTxt{{}, -1, false};  // line names of the selected area; hidden
  AreaBar sb;
  RowTable<ps> vt1;
  Edit linenametxt;
  Button linenamesearch{"搜索"}, flushline{"刷新线路"};
  Button btn_speed{"批量测速"};

  // tray
  bool trayEnabled = false;
  std::string trayHint;
  MenuItem N16{"高级设置", false};  // tray "高级设置", shown when the service allows it

  // Static captions by control name (labels, tabs, menus, table headers), as designed until a language is
  // applied.
  std::map<std::string, std::string> captions = {
      {"sLabel2", "地区："},
      {"sLabel3", "线路:"},
      {"sLabel4", "模式:"},
      {"sLabel5", "游戏名称:"},
      {"sLabel6", "线路区域:"},
      {"sLabel7", "游戏区服:"},
      {"gamenameinfo", "请选择游戏"},
      {"sTabSheet1", "游戏加速"},
      {"sTabSheet2", "综合应用"},
      {"rb_mod3", "模式三"},
      {"rb_mod4", "模式四"},
      {"protocollabel", "连接方式:自动"},
      {"vt1.column0", "线路名称"},
      {"vt1.column1", "延时"},
      {"vt1.column2", "负载"},
      {"N2", "用户管理"},
      {"N11", "注册用户"},
      {"N3", "充值续费"},
      {"N4", "修改密码"},
      {"H1", "使用帮助"},
      {"V1", "使用教程"},
      {"A1", "常见问题"},
      {"N12", "用户须知"},
      {"N13", "新闻公告"},
      {"N1", "关于"},
      {"O1", "刷新线路"},
      {"N14", "刷新线路"},
      {"N15", "高级设置"},
      {"N17", "单个测速"},
      {"N18", "启动加速"},
      {"N19", "复制线路名称"},
      {"N9", "显示主界面"},
      {"N7", "退出"},
      {"N8", "关于"},
  };

  MainView() {
    statuslabel.text = "未连接";
    userrzlabel.text = "";
  }

  // Sets a caption by control name, as the language table names them. A control with a member of its own keeps its
  // caption there; the others keep theirs in `captions`.
  void setCaption(const std::string& control, const std::string& text) {
    const std::pair<const char*, std::string*> own[] = {
        {"caption", &caption},
        {"statuslabel", &statuslabel.text},
        {"btn_conn", &btn_conn.caption},
        {"btn_disconn", &btn_disconn.caption},
        {"N16", &N16.caption},
        {"btn_speed", &btn_speed.caption},
        {"linenamesearch", &linenamesearch.caption},
        {"cesu", &cesu.caption},
        {"routetype", &routetype.caption},
        {"addgame", &addgame.caption},
        {"rb_pptp", &rb_pptp.caption},
        {"rb_lp2p", &rb_lp2p.caption},
        {"sCheckBox1", &sCheckBox1.caption},
    };
    for (const auto& [name, field] : own) {
      if (control == name) {
        *field = text;
        return;
      }
    }
    captions[control] = text;
  }
};

}  // namespace varonel
