#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>

namespace varonel::test {

// The widgets application of the window tests: offscreen, without a web engine process.
inline void WidgetsApp() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("VARONEL_WEB", "none", 1);
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing down the GL context at process exit crashes with the web engine loaded.
  new QApplication(argc, argv);
}

// The child widget (or action, menu...) named after its control.
template <typename T>
T* Child(QObject& parent, const char* name) {
  T* c = parent.findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

}  // namespace varonel::test
