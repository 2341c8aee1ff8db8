#include "platform/SystemInfo.h"

namespace varonel {

std::string NetbiosName(const std::string& hostName) {
  std::string name = hostName.substr(0, hostName.find('.'));
  if (name.size() > 15) name.resize(15);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

int LanguageIdFromLocale(const std::string& locale) {
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  struct Entry {
    const char* name;
    int id;
  };
  static const Entry kTable[] = {
      {"en_US", 0x0409}, {"zh_CN", 0x0804}, {"zh_SG", 0x1004}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04},
      {"zh_MO", 0x1404}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"de_DE", 0x0407},
      {"fr_FR", 0x040C}, {"ja_JP", 0x0411}, {"ko_KR", 0x0412}, {"ru_RU", 0x0419}, {"es_ES", 0x0C0A},
  };
  for (const auto& e : kTable) {
    if (name == e.name) return e.id;
  }
  if (name == "C" || name == "POSIX") return 0x0409;
  return 0;
}

}  // namespace varonel
