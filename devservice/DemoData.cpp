#include "devservice/DemoData.h"

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace varonel {
namespace {

using nlohmann::json;

// Reads the members of one object of the data file and refuses keys it does not know.
class ObjectReader {
 public:
  ObjectReader(const json& object, std::string where) : m_object(object), m_where(std::move(where)) {
    if (!object.is_object()) fail("must be an object");
  }
  ~ObjectReader() = default;

  void text(const char* key, std::string& out) {
    m_known.insert(key);
    if (!m_object.contains(key)) return;
    const json& v = m_object.at(key);
    if (v.is_string()) {
      out = v.get<std::string>();
    } else if (v.is_number_integer()) {
      out = std::to_string(v.get<long long>());
    } else {
      fail(std::string("\"") + key + "\" must be a text");
    }
  }
  void integer(const char* key, int& out) {
    m_known.insert(key);
    if (!m_object.contains(key)) return;
    if (!m_object.at(key).is_number_integer()) fail(std::string("\"") + key + "\" must be an integer");
    out = m_object.at(key).get<int>();
  }
  void flag(const char* key, bool& out) {
    m_known.insert(key);
    if (!m_object.contains(key)) return;
    if (!m_object.at(key).is_boolean()) fail(std::string("\"") + key + "\" must be true or false");
    out = m_object.at(key).get<bool>();
  }
  const json* member(const char* key) {
    m_known.insert(key);
    return m_object.contains(key) ? &m_object.at(key) : nullptr;
  }
  const json& array(const char* key) {
    static const json kEmpty = json::array();
    const json* v = member(key);
    if (!v) return kEmpty;
    if (!v->is_array()) fail(std::string("\"") + key + "\" must be an array");
    return *v;
  }
  std::vector<std::string> texts(const char* key) {
    std::vector<std::string> out;
    for (const auto& v : array(key)) {
      if (!v.is_string()) fail(std::string("\"") + key + "\" must hold texts");
      out.push_back(v.get<std::string>());
    }
    return out;
  }
  // Call last: every key of the object must have been asked for.
  void finish() const {
    for (const auto& [key, value] : m_object.items()) {
      if (!m_known.count(key)) fail("unknown key \"" + key + "\"");
    }
  }
  std::string at(const std::string& inner) const { return m_where + "." + inner; }

  [[noreturn]] void fail(const std::string& what) const { throw std::runtime_error(m_where + ": " + what); }

 private:
  const json& m_object;
  std::string m_where;
  std::set<std::string> m_known;
};

// Overrides bootstrap members; only members of the reply table are allowed.
void mergeBootstrap(nlohmann::ordered_json& into, const json* overrides, const std::string& where) {
  if (!overrides) return;
  if (!overrides->is_object()) throw std::runtime_error(where + ": must be an object");
  for (const auto& [key, value] : overrides->items()) {
    if (!DemoData::defaultBootstrap().contains(key)) {
      throw std::runtime_error(where + ": \"" + key + "\" is not a member of the bootstrap reply");
    }
    if (!(value.is_null() || value.is_string() || value.is_number_integer())) {
      throw std::runtime_error(where + ": \"" + key + "\" must be a text, an integer or null");
    }
    into[key] = value;
  }
}

DemoAccount readAccount(const json& j, const std::string& where, DemoAccount account) {
  ObjectReader r(j, where);
  r.text("user", account.user);
  r.text("password", account.password);
  r.text("note", account.note);
  r.text("expire", account.expire);
  r.text("useup", account.useup);
  r.text("realnamevalue", account.realnamevalue);
  r.text("remainstr", account.remainstr);
  r.text("statusvalue", account.statusvalue);
  r.text("delrequestvalue", account.delrequestvalue);
  r.text("exceedsim", account.exceedsim);
  r.text("simstr", account.simstr);
  r.text("dateCheck", account.dateCheck);
  r.integer("remainDays", account.remainDays);
  r.integer("maxOnline", account.maxOnline);
  r.flag("routeError", account.routeError);
  if (const json* g = r.member("game"); g && !g->is_null()) {
    ObjectReader gr(*g, r.at("game"));
    DemoGame game;
    gr.text("name", game.name);
    gr.text("area", game.area);
    gr.text("region", game.region);
    gr.text("zone", game.zone);
    game.routes = gr.texts("routes");
    gr.finish();
    account.game = game;
  }
  if (const json* b = r.member("bootstrap")) {
    account.bootstrap = nlohmann::ordered_json::object();
    mergeBootstrap(account.bootstrap, b, r.at("bootstrap"));
  }
  r.finish();
  return account;
}

DemoLine readLine(const json& j, const std::string& where) {
  ObjectReader r(j, where);
  DemoLine line;
  r.text("name", line.name);
  r.text("address", line.address);
  r.text("load", line.load);
  r.text("mark", line.mark);
  r.text("zone", line.zone);
  r.integer("echoMs", line.echoMs);
  r.flag("echoSilent", line.echoSilent);
  if (line.echoMs < 0) r.fail("\"echoMs\" must not be negative");
  if (const json* v = r.member("value")) {
    if (!v->is_string()) r.fail("\"value\" must be a text");
    line.value = v->get<std::string>();
  }
  if (const json* q = r.member("query")) {
    ObjectReader qr(*q, r.at("query"));
    qr.text("form", line.query.form);
    qr.text("user", line.query.user);
    qr.text("password", line.query.password);
    qr.text("raw", line.query.raw);
    qr.finish();
    static const std::set<std::string> kForms = {"k1", "s1", "s2", "raw"};
    if (!kForms.count(line.query.form)) qr.fail("\"form\" must be k1, s1, s2 or raw");
  }
  r.finish();
  if (line.name.empty()) r.fail("a line needs a name");
  return line;
}

}  // namespace

nlohmann::ordered_json DemoData::defaultBootstrap() {
  static const nlohmann::ordered_json defaults = {
      {"userpeerip", ""},  // empty: the address the request came from
      {"localiprange", "1"},
      {"domainnameip", "127.0.0.1"},
      {"netversion", "2.1.12"},
      {"netversionid", "1"},
      {"reckontype", "1"},
      {"remindonoff", "2"},
      {"webdomainname", "{self}"},
      {"web2domainname", "{self}"},
      {"sysdomainname", "{self}"},
      {"sys2domainname", "{self}"},
      {"ipdomainname", "{self}"},
      {"ipqueryonoff", "2"},
      {"wapdomainname", "{self}"},
      {"sysdomainname2", "{backup}"},
      {"autoiponoff", "2"},  // "2": the settings show the line-switching groups
      {"aiareaindex", 0},
      {"gfareaindex", 0},
      {"autogameonoff", "1"},
      {"downwebsite", "http://{self}/download.htm"},
      {"gamewebpre", "http://{self}/api/pc/ztnetclient2112/gamepre.htm"},
      {"gamewebpage", "http://{self}/api/pc/ztnetclient2112/game.php"},
      {"gamewebpage2", "http://{self}/api/pc/ztnetclient2112/game2.php"},
      {"leftbtn1txt", "使用帮助"},
      {"leftbtn1url", "http://{self}/help.htm"},
      {"leftbtn2txt", "官方网站"},
      {"leftbtn2url", "http://{self}/"},
      {"leftbtn3txt", ""},
      {"leftbtn3url", ""},
      {"leftbtn4txt", ""},
      {"leftbtn4url", ""},
      {"statusprompt", "您的帐户已被暂停使用，请联系客服"},
      {"norealnotime", "您的帐户时间已用完，请先完成实名认证后再充值"},
      {"yesrealnotime", "您的帐户时间已用完，请充值后继续使用"},
      {"noreal", "根据相关规定，使用前请先完成实名认证"},
      {"advset", "2"},
  };
  return defaults;
}

DemoData DemoData::fromJson(const nlohmann::json& j) {
  DemoData data;
  data.bootstrap = defaultBootstrap();
  ObjectReader r(j, "data");
  mergeBootstrap(data.bootstrap, r.member("bootstrap"), "data.bootstrap");
  r.flag("registrationOpen", data.registrationOpen);
  r.text("exitAddress", data.exitAddress);
  r.integer("statusWindowSeconds", data.statusWindowSeconds);
  r.text("remainDaysPhrase", data.remainDaysPhrase);
  r.text("paymentAppKey", data.paymentAppKey);
  if (const json* n = r.member("newAccount")) data.newAccount = readAccount(*n, "data.newAccount", DemoAccount{});
  const json& accounts = r.array("accounts");
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    DemoAccount a = readAccount(accounts[i], "data.accounts[" + std::to_string(i) + "]", DemoAccount{});
    if (a.user.empty()) throw std::runtime_error("data.accounts[" + std::to_string(i) + "]: an account needs a user");
    data.accounts.push_back(std::move(a));
  }
  const json& areas = r.array("areas");
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const std::string where = "data.areas[" + std::to_string(i) + "]";
    ObjectReader ar(areas[i], where);
    DemoArea area;
    ar.text("name", area.name);
    const json& lines = ar.array("lines");
    for (std::size_t k = 0; k < lines.size(); ++k) {
      area.lines.push_back(readLine(lines[k], where + ".lines[" + std::to_string(k) + "]"));
    }
    ar.finish();
    data.areas.push_back(std::move(area));
  }
  const json& packages = r.array("packages");
  for (std::size_t i = 0; i < packages.size(); ++i) {
    ObjectReader pr(packages[i], "data.packages[" + std::to_string(i) + "]");
    DemoPackage p;
    pr.text("name", p.name);
    pr.text("id", p.id);
    pr.text("retail", p.retail);
    pr.finish();
    data.packages.push_back(std::move(p));
  }
  const json& games = r.array("games");
  for (std::size_t i = 0; i < games.size(); ++i) {
    ObjectReader gr(games[i], "data.games[" + std::to_string(i) + "]");
    DemoGameChoice g;
    gr.text("id", g.id);
    gr.text("name", g.name);
    gr.text("area", g.area);
    gr.text("class", g.gameClass);
    gr.flag("hot", g.hot);
    gr.finish();
    data.games.push_back(std::move(g));
  }
  if (const json* u = r.member("update")) {
    ObjectReader ur(*u, "data.update");
    ur.text("updateset", data.update.updateset);
    ur.text("netversion", data.update.netversion);
    ur.text("mainfile", data.update.mainfile);
    ur.text("forceupdate", data.update.forceupdate);
    ur.text("reply", data.update.reply);
    data.update.notes = ur.texts("notes");
    const json& files = ur.array("files");
    for (std::size_t i = 0; i < files.size(); ++i) {
      ObjectReader fr(files[i], "data.update.files[" + std::to_string(i) + "]");
      DemoUpdateFile f;
      fr.text("filename", f.filename);
      fr.text("content", f.content);
      fr.text("url", f.url);
      fr.finish();
      data.update.files.push_back(std::move(f));
    }
    ur.finish();
  }
  r.member("comment");  // free text for the reader of the file
  r.finish();
  return data;
}

DemoData DemoData::fromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  json j;
  try {
    j = json::parse(buffer.str());
  } catch (const json::parse_error& e) {
    throw std::runtime_error(path + ": not valid JSON: " + e.what());
  }
  try {
    return fromJson(j);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

}  // namespace varonel
