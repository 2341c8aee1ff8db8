#include "client/ui/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "client/core/Constants.h"

namespace varonel {

bool ShowDesktopNotification(const std::string& title, const std::string& text, int timeoutMs) {
  static const QString kService = "org.freedesktop.Notifications";
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusConnectionInterface* names = bus.interface();
  // The service may be started on demand by the bus: activatable is as good as running.
  if (!names ||
      (!names->isServiceRegistered(kService).value() && !names->activatableServiceNames().value().contains(kService)))
    return false;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, "/org/freedesktop/Notifications", kService, "Notify");
  call << QString(kApplicationName) << 0u << QString() << QString::fromStdString(title) << QString::fromStdString(text)
       << QStringList() << QVariantMap() << timeoutMs;
  return bus.send(call);
}

}  // namespace varonel
