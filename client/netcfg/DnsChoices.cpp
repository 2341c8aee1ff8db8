/*
 * The fixed table of DNS choices for the settings dialog, and the lookup that turns a stored
 * choice index into the server list to write. The manual choice takes its servers from the text
 * field instead of the table.
 */
#include "client/netcfg/DnsChoices.h"

namespace varonel {

const std::vector<DnsChoice>& DnsChoices() {
  static const std::vector<DnsChoice> kChoices{
      {"1", "设置默认DNS设置", "set default DNS settings", ""},
      {"2", "设置为GoogleDNS(8.8.8.8,8.8.4.4)", "Set to GoogleDNS(8.8.8.8,8.8.4.4)", "8.8.8.8,8.8.4.4"},
      {"3", "设置为阿里DNS(223.5.5.5,223.6.6.6)", "Set to Ali DNS(223.5.5.5,223.6.6.6)", "223.5.5.5,223.6.6.6"},
      {"4", "设置为OpenDNS(208.67.222.222,208.67.220.220)", "Set to OpenDNS(208.67.222.222,208.67.220.220)",
       "208.67.222.222,208.67.220.220"},
      {"5", "设置为安全DNS(114.114.114.119,114.114.115.119)", "Set to security DNS(114.114.114.119,114.114.115.119)",
       "114.114.114.119,114.114.115.119"},
      {"6", "手工设置为:", "Custom setting:", ""},
  };
  return kChoices;
}

std::string ChosenDnsList(const std::string& index, const std::string& manualText) {
  // Checked before the table, because the manual entry's own servers field is empty.
  if (index == "6") return manualText;
  for (const auto& c : DnsChoices()) {
    if (c.index == index) return c.servers;
  }
  return {};
}

}  // namespace varonel
