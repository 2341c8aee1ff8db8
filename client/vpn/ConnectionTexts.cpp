// Texts and formats of the connection: the entry name, the connection identifier, the country code, the traffic
// display and the help text.
#include <cmath>
#include <cstdio>

#include "client/core/Language.h"
#include "client/vpn/ConnectionController.h"

namespace varonel {

std::uint32_t CountryDialingCode(const std::string& country) {
  struct Entry {
    const char* code;
    std::uint32_t number;
  };
  static const Entry kTable[] = {{"CN", 86}, {"TW", 886}, {"HK", 852}, {"MO", 853}, {"SG", 65},
                                 {"MY", 60}, {"US", 1},   {"CA", 1},   {"GB", 44},  {"JP", 81},
                                 {"KR", 82}, {"DE", 49},  {"FR", 33},  {"AU", 61},  {"RU", 7}};
  for (const auto& e : kTable) {
    if (country == e.code) return e.number;
  }
  return 0;
}

std::string ConnectionController::EntryName(const LocalDateTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d%02d%d%d%d%02d", t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
  return buf;
}

std::string ConnectionController::UniqueIdPrefix(const LocalDateTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%d%d%d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                t.millisecond);
  return buf;
}

std::string TrafficKilobytes(std::uint32_t bytes) {
  return std::to_string(static_cast<long long>(std::nearbyint(static_cast<double>(bytes) / 1000.0)));
}

std::string ConnectionHelpText(int uiLanguage) {
  static const char* kChinese[] = {
      "无法建立连接，请您尝试以下其中一种或多种操作:",
      "1、您的电脑是第一次使用模式二登录，请您重新启动电脑即可",
      "2、window7系统，需关闭客户端，再以右键单击客户端文件选择以管理员身份运行",
      "3、打开电脑控制面板-->打开管理工具--->打开服务--->把Telephony及server设为自动并启动",
      "4、找到c:\\windows\\system32\\logfiles\\wmi\\RTbackup,右键调出他的属性再选择\"安全\","
      "添加SYSTEM并把它的权限中的完全控制给选上,"
      "确定后退出,重起一下即可",
      "5、把此程序加入防火墙或防病毒类软件(如360安全卫士)的信任程序中",
      "6、关闭客户端后重新打开",
  };
  static const char* kEnglish[] = {
      "Unable to establish a connection, please try one or more of the following operation:",
      "1、Your computer is the first use of L2TP protocol to login, please reboot your computer.",
      "2、The window7 system, the need to close the client, then right click the client file select run as "
      "Administrator",
      "3、Open computer control panel -> open administrative tools -> Open Service -> Telephony and server is set to "
      "automatic and start",
      "4、find out c:\\windows\\system32\\logfiles\\wmi\\RTbackup,right key and add SYSTEM to full control,exit and "
      "relogin",
      "5、Add this program to a firewall or antivirus software (such as 360) in the trust program",
      "6、To reopen the client software",
  };
  std::string out;
  for (int i = 0; i < 7; ++i) {
    if (i) out += "\r\n\r\n";
    out += Localised(uiLanguage, kChinese[i], kEnglish[i]);
  }
  return out;
}

}  // namespace varonel
