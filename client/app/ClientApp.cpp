#include "client/app/ClientApp.h"

#include "client/core/Constants.h"

namespace varonel {

bool StartClient(Services& services, MainWindow& main) {
  services.ctx.applicationTitle = kApplicationTitle;
  main.FormCreate();
  if (main.ended()) return false;
  if (main.hooks.createRemainingWindows) main.hooks.createRemainingWindows();
  main.FormShow();
  return true;
}

}  // namespace varonel
