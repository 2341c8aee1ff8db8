// Mode two: the registry setting that allows L2TP without IPsec and the restart of the services that read it.
#include "client/core/Language.h"
#include "client/vpn/ConnectionController.h"

namespace varonel {

namespace {
constexpr const char* kCheckKey = "\\SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters\\";
constexpr const char* kPreparationKey = "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";

std::string writeFailure(const Registry& reg) {
  const std::string why = reg.lastError();
  return why.empty() ? "cannot write it" : why;
}

std::string lowerAscii(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}
}  // namespace

bool ConnectionController::L2tpCheck() {
  Registry& reg = m_s.registry;
  if (!reg.openKey(Hive::LocalMachine, kCheckKey, false)) {
    message(
        L("系统出错，不支持模式二，将以模式一连接", "System error, does not support L2TP, will be linked with PPTP"));
    btn_disconnClick();
    return false;
  }
  const auto value = reg.readInteger(Hive::LocalMachine, kCheckKey, "ProhibitIpSec");
  if (!value || *value != 1) {
    if (!reg.writeInteger(Hive::LocalMachine, kCheckKey, "ProhibitIpSec", 1)) {
      m_s.log.failure("mode two setting ProhibitIpSec", writeFailure(reg));
    }
    message(
        L("1、此台电脑是第一次使用L2TP模式，点击确定后将自动进行必要的参数设置，请稍等10秒左右\r\n\r\n"
          "2、如果导致您的网络断线或无法成功连接，请重新启动电脑再试",
          "1、Setting L2TP parameters, please wait for 10 seconds\r\n\r\n"
          "2、If there is a special problem, please restart your computer"));
    setStatus(L("正在进行L2TP设置，请稍等10秒左右......", "Setting L2TP parameters, please wait for 10 seconds..."),
              std::nullopt);
    L2tpPreparation();
  }
  return true;
}

void ConnectionController::L2tpPreparation() {
  Registry& reg = m_s.registry;
  if (!reg.openKey(Hive::LocalMachine, kPreparationKey, true) ||
      !reg.writeInteger(Hive::LocalMachine, kPreparationKey, "ProhibitIPSec", 1)) {
    m_s.log.failure("mode two setting ProhibitIPSec", writeFailure(reg));
  }
  const L2tpProfile& profile = m_parts.l2tp;
  std::optional<std::uint32_t> target;
  for (const ProcessInfo& p : m_parts.processes.list()) {
    if (lowerAscii(p.exeName) != profile.processName) continue;
    if (!p.commandLine) continue;
    if (p.commandLine->find(profile.commandLineMarker) == std::string::npos) continue;
    target = p.pid;
    break;
  }
  if (!target) return;
  if (!m_parts.processes.terminate(*target)) {
    m_s.log.failure("mode two preparation", "cannot end process " + std::to_string(*target));
  }
  // A service that already runs refuses the start; the waits elapse all the same.
  auto start = [this](const std::string& service) {
    if (!m_parts.serviceControl.start(service)) m_s.log.failure("mode two preparation", "cannot start " + service);
  };
  for (const auto& service : profile.services) {
    start(service);
    PumpWait(m_s.loop, 1000);
    start(service);
  }
  PumpWait(m_s.loop, 10000);
}

void ConnectionController::L2TPQ1Click() {
  if (!m_s.prompts.question(L("确定要强制生效L2TP的设置吗？", "Will force L2TP settings ?"),
                            m_s.ctx.applicationTitle)) {
    return;
  }
  L2tpPreparation();
  std::string done;
  switch (m_s.ctx.uiLanguage) {
    case 2:
      done = "Have finished setting!\r\n\r\nTry to connect";
      break;
    case 3:
      done = ToTraditional("强制生效完成,尝试继续连接");
      break;
    default:
      done = "强制生效OK!\r\n\r\n尝试继续连接";
  }
  message(done, MessageIcon::Information);
}

}  // namespace varonel
