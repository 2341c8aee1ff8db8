// The status report of a link (statuscheck) and the over-limit verdict.
#include "client/api/EndpointTable.h"
#include "client/api/OverLimitToken.h"
#include "client/supervision/AwaitedPost.h"
#include "client/supervision/Supervision.h"
#include "platform/RasConstants.h"
#include "platform/RasError.h"

namespace varonel {

void Supervision::statuscheckTimer() {
  if (!m_parts.connection || !m_parts.ras) return;
  Ras& ras = *m_parts.ras;
  ClientContext& ctx = m_s.ctx;
  DialValues& dial = ctx.dial;
  const RasHandle handle = dial.rasConnHandle;

  // Only a link in the connected state is reported; the timer keeps running either way.
  RasConnStatus status;
  if (handle == 0 || ras.getConnectStatus(handle, status) != 0 || status.dwError != 0 ||
      status.rasconnstate != RASCS_Connected) {
    return;
  }

  RasStatistics stats;
  if (std::uint32_t rc = ras.getConnectionStatistics(handle, stats)) {
    m_s.log.failure("status report: traffic of the link", std::to_string(rc) + " " + ras.getErrorString(rc));
  }
  std::string clientip;
  RasPppIp projection;
  if (std::uint32_t rc = ras.getProjection(handle, projection)) {
    m_s.log.failure("status report: client address of the link", std::to_string(rc) + " " + ras.getErrorString(rc));
  } else {
    clientip = projection.szIpAddress;
  }
  // The entry is deleted once the link is up, so usually there is none to read.
  RasEntry entry;
  if (std::uint32_t rc = ras.getEntryProperties(dial.rasEntryName, entry)) {
    if (rc != RasError::CannotFindPhonebookEntry) {
      m_s.log.failure("status report: phonebook entry", std::to_string(rc) + " " + ras.getErrorString(rc));
    }
  } else {
    dial.serverAddress = entry.szLocalPhoneNumber;
  }

  // The online time on the monotonic clock: a change of the wall clock does not move it.
  std::int64_t online = m_s.loop.ticks() - dial.dialStartTicks;
  if (online < 0) online = 0;
  const std::string uniqueid = dial.uniqueid;
  const EndpointDef& def = EndpointOf(Endpoint::StatusReport);
  const std::vector<std::string> fields = FormFields(
      def, {dial.serverAddress, ctx.bootstrap.userpeerip, clientip, uniqueid, ctx.userName,
            std::to_string(stats.dwBytesXmited), std::to_string(stats.dwBytesRcved), std::to_string(online)});
  const HttpReply reply =
      AwaitPost(m_s, EndpointUrl(Endpoint::StatusReport, ctx.domains, m_s.hosts), fields, def.readTimeoutMs);
  m_s.loop.processPending();
  if (!reply.ok) {
    m_s.log.failure("status report", reply.error);
    return;
  }
  // Only the token itself, in full, is the verdict; every other reply means all is well.
  if (reply.body != kOverLimitToken) return;
  if (!stillUp(uniqueid)) {
    m_s.log.failure("status report", "over-limit verdict for connection " + uniqueid + ", which is no longer up");
    return;
  }
  endLink("over-limit",
          L("您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开",
            "Your account has been beyond the online computer connection number, please check the previous "
            "connection is disconnected"));
}

}  // namespace varonel
