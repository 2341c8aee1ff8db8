#include "client/api/Replies.h"

#include "client/api/Json.h"

namespace varonel {

bool ReadDomainCheckReply(const std::string& text, ClientContext& ctx) {
  auto o = ReadJsonObject(text);
  if (!o) return false;
  JsonMemberReader r(*o);
  r.required("id", ctx.user.id);
  r.required("webdomainname", ctx.domains.webdomainname);
  r.required("sysdomainname", ctx.domains.sysdomainname);
  return true;
}

bool ReadBootstrapReply(const std::string& text, ClientContext& ctx) {
  auto o = ReadJsonObject(text);
  if (!o) return false;
  BootstrapValues& b = ctx.bootstrap;
  ServerDomains& d = ctx.domains;
  JsonMemberReader r(*o);
  r.required("userpeerip", b.userpeerip);
  r.required("localiprange", b.localiprange);
  r.required("domainnameip", b.domainnameip);
  r.required("netversion", b.netversion);
  r.required("netversionid", b.netversionid);
  r.required("reckontype", b.reckontype);
  r.required("remindonoff", b.remindonoff);
  r.required("webdomainname", d.webdomainname);
  r.required("web2domainname", d.web2domainname);
  r.required("sysdomainname", d.sysdomainname);
  r.required("sys2domainname", d.sys2domainname);
  r.required("ipdomainname", d.ipdomainname);
  r.required("ipqueryonoff", b.ipqueryonoff);
  r.required("wapdomainname", d.wapdomainname);
  r.required("sysdomainname2", d.sysdomainname2);
  r.required("autoiponoff", b.autoiponoff);
  r.required("aiareaindex", b.aiareaindex);
  r.required("gfareaindex", b.gfareaindex);
  r.required("autogameonoff", b.autogameonoff);
  r.required("downwebsite", b.downwebsite);
  r.required("gamewebpre", b.gamewebpre);
  r.required("gamewebpage", b.gamewebpage);
  r.required("gamewebpage2", b.gamewebpage2);
  r.optional("leftbtn1txt", b.leftbtn1txt);
  r.optional("leftbtn1url", b.leftbtn1url);
  r.optional("leftbtn2txt", b.leftbtn2txt);
  r.optional("leftbtn2url", b.leftbtn2url);
  r.optional("leftbtn3txt", b.leftbtn3txt);
  r.optional("leftbtn3url", b.leftbtn3url);
  r.optional("leftbtn4txt", b.leftbtn4txt);
  r.optional("leftbtn4url", b.leftbtn4url);
  r.optional("statusprompt", b.statusprompt);
  r.optional("norealnotime", b.norealnotime);
  r.optional("yesrealnotime", b.yesrealnotime);
  r.optional("noreal", b.noreal);
  r.optional("advset", b.advset);
  return true;
}

bool ReadUserCheckReply(const std::string& text, ClientContext& ctx) {
  auto o = ReadJsonObject(text);
  if (!o) return false;
  JsonMemberReader r(*o);
  ReadAccountMembers(r, ctx.user);
  r.optional("exceedsim", ctx.user.exceedsim);
  return true;
}

void ReadAccountMembers(JsonMemberReader& r, UserCheckValues& u) {
  r.required("id", u.id);
  r.required("expire", u.expire);
  r.required("useup", u.useup);
  r.required("realnamevalue", u.realnamevalue);
  r.required("remainstr", u.remainstr);
  r.optional("statusvalue", u.statusvalue);
  r.optional("delrequestvalue", u.delrequestvalue);
}

}  // namespace varonel
