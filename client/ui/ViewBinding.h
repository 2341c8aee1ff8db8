#pragma once

// How a window of the desktop front shows the view its logic owns; every window follows the same three steps.
//  1. Build: create each widget once with Make<W>(parent, "name"), named as the control it shows, and keep it in a
//     binding of the same name (LabelBinding statuslabel; ButtonBinding btn_conn; ...).
//  2. Input: connect each signal with On(window, widget, signal, handler): the handler is the logic's handler of
//     that control (typed text and check marks are written into the view), then the window renders.
//  3. render(): one `binding.show(view.member)` per control. A binding remembers what it last put on its widget and
//     touches the widget only where the view changed, so render() is cheap after every event and on the refresh
//     timer. What the user can change on the widget itself (a check mark, typed text) is compared with the widget
//     instead, so a click the logic refused is put back.

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "client/core/View.h"

namespace varonel {

inline QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// A widget of type W, named after its control.
template <typename W>
W* Make(QWidget* parent, const QString& name) {
  auto* w = new W(parent);
  w->setObjectName(name);
  return w;
}

// Connects a widget's signal to a handler of the logic; the window renders afterwards. The handler may take the
// signal's arguments or none.
template <typename Window, typename Sender, typename Signal, typename Handler>
void On(Window* window, Sender* sender, Signal signal, Handler handler) {
  QObject::connect(sender, signal, window, [window, handler](auto... args) {
    if constexpr (std::is_invocable_v<Handler, decltype(args)...>) {
      handler(args...);
    } else {
      ((void)args, ...);
      handler();
    }
    window->render();
  });
}

// The value last put on a widget.
template <typename T>
class Shown {
 public:
  // True when now differs from the value last shown (always the first time); now becomes the value shown.
  bool changed(const T& now) {
    if (m_value && *m_value == now) return false;
    m_value = now;
    return true;
  }
  // The widget changed by itself (the user, the window manager): now is what it shows.
  void note(const T& now) { m_value = now; }

 private:
  std::optional<T> m_value;
};

class LabelBinding {
 public:
  LabelBinding(QLabel* w = nullptr) : widget(w) {}
  QLabel* operator->() const { return widget; }
  void show(const Label& s);
  QLabel* widget;

 private:
  Shown<std::string> m_text;
  Shown<bool> m_visible, m_enabled, m_hand;
  Shown<std::pair<unsigned, int>> m_style;
};

class ButtonBinding {
 public:
  ButtonBinding(QAbstractButton* w = nullptr) : widget(w) {}
  QAbstractButton* operator->() const { return widget; }
  void show(const Button& s);
  QAbstractButton* widget;

 private:
  Shown<std::string> m_caption;
  Shown<bool> m_visible, m_enabled;
};

class CheckBinding {
 public:
  CheckBinding(QAbstractButton* w = nullptr) : widget(w) {}
  QAbstractButton* operator->() const { return widget; }
  void show(const CheckBox& s);
  QAbstractButton* widget;

 private:
  Shown<std::string> m_caption;
  Shown<bool> m_visible, m_enabled;
};

class EditBinding {
 public:
  EditBinding(QLineEdit* w = nullptr) : widget(w) {}
  QLineEdit* operator->() const { return widget; }
  void show(const Edit& s);
  QLineEdit* widget;

 private:
  Shown<bool> m_visible, m_enabled;
};

// A menu entry, or a menu's title through its menuAction().
class ActionBinding {
 public:
  ActionBinding(QAction* a = nullptr) : action(a) {}
  QAction* operator->() const { return action; }
  void show(const std::string& caption);
  void show(const MenuItem& s);
  QAction* action;

 private:
  Shown<std::string> m_caption;
  Shown<bool> m_visible, m_enabled;
};

}  // namespace varonel
