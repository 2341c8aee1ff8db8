// The exit address query of a link (a worker) and the version reminder after login (vercheck).
#include "client/api/Json.h"
#include "client/api/ServiceCalls.h"
#include "client/core/Constants.h"
#include "client/core/Language.h"
#include "client/supervision/Supervision.h"

namespace varonel {

void Supervision::StartExitAddressQuery() {
  const ClientContext& ctx = m_s.ctx;
  const std::vector<std::string> values = {ctx.userName, ctx.codes.accountCheckCode, kApplicationName, kClientVersion};
  startWorker(m_exitAddressRunning, "exit address query",
              [&http = m_s.http, &loop = m_s.loop, &log = m_s.log, this, alive = m_alive, values, domains = ctx.domains,
               hosts = m_s.hosts, uniqueid = ctx.dial.uniqueid] {
                const HttpReply reply = PostEndpoint(http, domains, hosts, Endpoint::ExitAddress, values);
                if (!reply.ok) log.failure("exit address query", reply.error);
                loop.post([this, alive, uniqueid, body = reply.ok ? reply.body : std::string()] {
                  if (*alive) applyExitAddress(uniqueid, body);
                });
              });
}

void Supervision::applyExitAddress(const std::string& uniqueid, const std::string& body) {
  if (!stillUp(uniqueid)) {
    m_s.log.failure("exit address query", "reply for connection " + uniqueid + ", which is no longer up, ignored");
    return;
  }
  std::string& text = m_parts.connection->remoteAddressText;
  if (body.empty()) {
    text.clear();
    return;
  }
  const auto json = ReadJsonObject(body);
  if (!json) {
    m_s.log.failure("exit address query", "the reply is not a JSON object");
    return;
  }
  if (json->text("id").value_or("") == "1") text = json->text("ipremote").value_or("");
}

void Supervision::vercheckTimer() {
  int& count = m_parts.versionBalloonCount;
  if (count > 1) {
    m_parts.vercheck.setEnabled(false);
    return;
  }
  const BootstrapValues& b = m_s.ctx.bootstrap;
  if (b.remindonoff != "2") return;
  if (b.netversion != kClientVersion) {
    // The reminder has only its Chinese text.
    const std::string text = std::string("当前版本: ") + kClientVersion + "  最新版本: " + b.netversion;
    m_s.prompts.balloon(L("更新提示", "更新提示"), L(text, text));
  }
  ++count;
}

}  // namespace varonel
