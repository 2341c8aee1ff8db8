#pragma once

#include <string>
#include <vector>

namespace varonel {

// One DNS choice of the settings dialog; the index is what "selectdnsindex" stores.
struct DnsChoice {
  std::string index;
  std::string chinese;
  std::string english;
  std::string servers;  // the chosen DNS list; empty for the computer's own servers and for the manual choice
};

// The six choices in screen order: default, Google, Ali, OpenDNS, security, manual.
const std::vector<DnsChoice>& DnsChoices();

// The initial text of the manual field `dnsiptxt`.
inline constexpr const char* kManualDnsDefault = "202.96.128.86,202.96.134.33";

// The chosen DNS list of a choice: the table's list, the manual text for "6", empty for "1" or an unknown index.
std::string ChosenDnsList(const std::string& index, const std::string& manualText);

}  // namespace varonel
