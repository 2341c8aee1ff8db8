#include "client/purchase/PurchaseState.h"

#include <mutex>

#include "paysdk/PayRecords.h"

namespace varonel {

namespace {

// Where the callback hands its reports: the loop and state of the client that set the library up.
struct ReportRoute {
  EventLoop* loop = nullptr;
  PurchaseState* state = nullptr;
  std::shared_ptr<bool> alive;  // false once the state is gone; read and written on the loop's thread only
};

std::mutex g_routeMutex;
ReportRoute g_route;

void reportCallback(std::int32_t number, std::int32_t status, std::int32_t) {
  std::lock_guard<std::mutex> lock(g_routeMutex);
  if (!g_route.loop) return;
  g_route.loop->post([state = g_route.state, alive = g_route.alive, number, status] {
    if (*alive) state->paymentReport(static_cast<std::uint32_t>(number), status);
  });
}

}  // namespace

PurchaseState::PurchaseState(Services& services, Loader loader) : m_s(services), m_loader(std::move(loader)) {}

PurchaseState::PurchaseState(Services& services)
    : PurchaseState(services, [this](std::string& error) -> const PayEntryPoints* {
        const std::string folder = OwnLibraryFolder();
        if (folder.empty()) {
          error = "the client's own folder is unknown";
          return nullptr;
        }
        m_ownLibrary = PayLibrary::Load(PayLibraryPath(folder), error);
        return m_ownLibrary ? &m_ownLibrary->entry() : nullptr;
      }) {}

PurchaseState::~PurchaseState() {
  ReleaseLibrary();
  *m_alive = false;
  std::lock_guard<std::mutex> lock(g_routeMutex);
  if (g_route.state == this) g_route = ReportRoute{};
}

SDK360_Callback PurchaseState::callback() {
  return reportCallback;
}

void PurchaseState::SetUpLibrary() {
  if (libraryState == "1") return;
  auto fail = [this](const std::string& why) {
    m_s.log.failure("payment library", why);
    m_s.prompts.message("SDK初始化失败,请联系客服!", m_s.ctx.applicationTitle, MessageIcon::None);
  };
  if (!m_entry) {
    std::string error;
    m_entry = m_loader ? m_loader(error) : nullptr;
    if (!m_entry) return fail(error.empty() ? "no payment library" : error);
  }
  if (m_entry->setProviderHost && !m_s.hosts.payHost.empty()) m_entry->setProviderHost(m_s.hosts.payHost.c_str());
  {
    std::lock_guard<std::mutex> lock(g_routeMutex);
    g_route = ReportRoute{&m_s.loop, this, m_alive};
  }
  const auto record = pay::EncodeInit(pay::InitRecord{kPaymentAppKey, kPaymentAppNumber});
  const int rc = m_entry->init(record.data());
  if (rc != 0) return fail("SDK360_Init gave " + std::to_string(rc));
  libraryState = "1";
}

void PurchaseState::ReleaseLibrary() {
  if (libraryState != "1" || !m_entry) return;
  m_entry->uninit();
  libraryState = "2";
}

void PurchaseState::paymentReport(std::uint32_t number, std::int32_t status) {
  if (status != 20 && status != 30 && status != 50) return;
  if (number == 0 || number != paymentNumber) {
    m_s.log.failure("payment report",
                    "a success for payment " + std::to_string(number) + ", not the current order's; ignored");
    return;
  }
  payText = "支付成功";
  payFlag = "2";
}

}  // namespace varonel
