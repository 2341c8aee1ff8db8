#include "cli/SettingsCommands.h"

#include <algorithm>
#include <map>

#include "cli/ConsoleIo.h"
#include "client/core/Constants.h"
#include "client/dialogs/SettingsDialog.h"
#include "client/wiring/Backends.h"

namespace varonel {

namespace {

// The window's warnings, as the console prints them.
class PrintedPrompts : public Prompts {
 public:
  explicit PrintedPrompts(std::ostream& out) : m_out(out) {}
  void message(const std::string& text, const std::string&, MessageIcon) override {
    m_out << "message\t" << text << "\n";
  }
  bool question(const std::string& text, const std::string&) override {
    m_out << "question\t" << text << "\n";
    return false;
  }
  void balloon(const std::string& title, const std::string& text) override {
    m_out << "balloon\t" << title << "\t" << text << "\n";
  }

 private:
  std::ostream& m_out;
};

// The window's check boxes by their registry value names.
std::map<std::string, CheckBox*> switches(SettingsView& v) {
  return {{"shortcutkeycheck", &v.shortcutkeycheck},
          {"shortcutdelcheck", &v.shortcutdelcheck},
          {"aclcheck", &v.aclcheck},
          {"acldelcheck", &v.acldelcheck},
          {"redialcheck", &v.redialcheck},
          {"stoplocalcheck", &v.stoplocalcheck},
          {"taskmincheck", &v.taskmincheck}};
}

void print(std::ostream& out, SettingsView& v, const ClientContext& ctx) {
  auto line = [&out](const std::string& name, const std::string& value) { out << name << "\t" << value << "\n"; };
  line("selectdnsindex", v.dnsChoice());
  line("selectdnsvalue", ctx.settings.selectdnsvalue);
  const auto boxes = switches(v);
  for (const char* name : {"shortcutkeycheck", "shortcutname", "shortcutdelcheck", "aclcheck", "acltime", "acldelcheck",
                           "redialcheck", "redialtime", "stoplocalcheck", "taskmincheck"}) {
    const std::string n = name;
    if (n == "shortcutname") {
      line(n, v.shortcutname.text());
    } else if (n == "acltime") {
      line(n, v.acltime.text);
    } else if (n == "redialtime") {
      line(n, v.redialtime.text);
    } else {
      line(n, boxes.at(n)->checked ? "1" : "0");
    }
  }
}

// Puts one NAME=VALUE into the window as a user would; false (with the reason on err) when it does not fit.
bool set(SettingsView& v, const std::string& assignment, std::ostream& err) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string::npos) {
    err << "dravik-cli: settings set takes NAME=VALUE, not \"" << assignment << "\"\n";
    return false;
  }
  const std::string name = assignment.substr(0, eq);
  const std::string value = assignment.substr(eq + 1);
  const auto boxes = switches(v);
  if (auto it = boxes.find(name); it != boxes.end()) {
    if (value != "0" && value != "1") {
      err << "dravik-cli: " << name << " takes 1 (on) or 0 (off), not \"" << value << "\"\n";
      return false;
    }
    it->second->checked = value == "1";
  } else if (name == "acltime") {
    v.acltime.text = value;
  } else if (name == "redialtime") {
    v.redialtime.text = value;
  } else if (name == "shortcutname") {
    const auto& keys = v.shortcutname.items;
    const auto it = std::find(keys.begin(), keys.end(), value);
    if (it == keys.end()) {
      err << "dravik-cli: shortcutname takes F6 to F12, HOME or END, not \"" << value << "\"\n";
      return false;
    }
    v.shortcutname.itemIndex = static_cast<int>(it - keys.begin());
  } else if (name == "selectdnsindex") {
    if (value.size() != 1 || value[0] < '1' || value[0] > '6') {
      err << "dravik-cli: selectdnsindex takes a DNS choice, 1 to 6, not \"" << value << "\"\n";
      return false;
    }
    v.checkDns(value);
  } else if (name == "selectdnsvalue") {
    v.dnsiptxt.text = value;  // the manual list: taken with choice 6
  } else {
    err << "dravik-cli: no setting \"" << name << "\"\n";
    return false;
  }
  return true;
}

}  // namespace

const char* SettingsCommandsUsage() {
  return "  settings                     print every setting of the settings window: name<TAB>value\n"
         "  settings set NAME=VALUE...   change settings as the window's OK does (switches 1 or 0; the manual\n"
         "                               DNS list is selectdnsvalue with selectdnsindex 6); its warnings print\n"
         "                               as message<TAB>text, exit 1 when one refused\n";
}

int RunSettingsCommand(const FrontOptions& options, const std::vector<std::string>& args, std::ostream& out,
                       std::ostream& err) {
  if (args.empty() || args[0] != "settings") return -1;
  const bool setting = args.size() >= 2 && args[1] == "set";
  if (args.size() >= 2 && !setting) {
    err << "dravik-cli: settings takes no argument but \"set NAME=VALUE...\"\n";
    return 2;
  }
  if (setting && args.size() < 3) {
    err << "dravik-cli: settings set needs at least one NAME=VALUE\n";
    return 2;
  }
  std::vector<std::string> problems;
  const auto registry = MakeRegistry(options, &problems);
  for (const auto& p : problems)
    err << "dravik-cli: " << p << "\n";
  ClientContext ctx;
  ctx.applicationTitle = kApplicationTitle;
  PrintedPrompts prompts(out);
  ConsoleLog log(err, options.verbose);
  // No hot key and no replaced DNS servers outside a running client: the window's other steps are all there is.
  SettingsDialog dialog(*registry, ctx, prompts, SettingsActions{}, log);
  dialog.FormShow();
  if (!setting) {
    print(out, dialog.view, ctx);
    return 0;
  }
  // The window shows its default manual list, whatever is stored; here an unchanged manual choice keeps the stored
  // list instead of replacing it with that default.
  if (dialog.view.dnsChoice() == "6") dialog.view.dnsiptxt.text = ctx.settings.selectdnsvalue;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (!set(dialog.view, args[i], err)) return 2;
  }
  return dialog.sButton1Click() ? 0 : 1;
}

}  // namespace varonel
