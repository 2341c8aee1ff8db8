#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

class QSocketNotifier;
struct xcb_connection_t;

namespace varonel {

class ClientRuntime;

// The line-change hot key of the desktop: one key (F6-F12, Home or End, without modifiers, also with CapsLock and
// NumLock on) grabbed on the X11 root window through an X connection of our own, so that a key another program
// holds is a refused request and never an X error of the window's connection. A press reaches onPressed; the key's
// auto-repeat does not.
class GlobalHotKey : public QObject {
 public:
  explicit GlobalHotKey(QObject* parent = nullptr);
  ~GlobalHotKey() override;
  GlobalHotKey(const GlobalHotKey&) = delete;
  GlobalHotKey& operator=(const GlobalHotKey&) = delete;

  // Whether the session has an X11 display we could connect to.
  bool available() const { return m_conn != nullptr; }
  // Grabs the key of that name, releasing the one held before. False when there is no X11, the name is not a key of
  // the list, or another program holds the key (nothing is held then).
  bool grab(const std::string& keyName);
  // Gives the key back (nothing when none is held).
  void release();
  const std::string& heldKey() const { return m_keyName; }

  std::function<void()> onPressed;

  // The X11 key symbol of a key name of the settings ("F6".."F12", "HOME", "END"); 0 for any other name.
  static std::uint32_t KeySymbol(const std::string& keyName);

 private:
  void readEvents();
  std::uint8_t keycodeOf(std::uint32_t keysym) const;

  xcb_connection_t* m_conn = nullptr;
  std::uint32_t m_root = 0;
  std::uint8_t m_keycode = 0;
  std::string m_keyName;
  QSocketNotifier* m_notifier = nullptr;
  bool m_down = false;
  std::uint32_t m_lastRelease = 0;
};

// Puts the desktop's part of the line switching into the runtime: the hot key registered by the settings grabs the
// key (a key another program holds is told in a message box; a session without X11 is told once through notify,
// and the menu entry "一键换IP" still switches), a press runs the hot-key switch, and the browser cleaning clears
// our web engine profile. Call it before the start sequence, which loads the settings and registers the key.
void InstallDesktopSwitching(ClientRuntime& runtime, GlobalHotKey& hotKey,
                             std::function<void(const std::string& title, const std::string& text)> notify);

// Ends the embedded browser's session and clears its profile (ours, not a folder of the user): every cookie and the
// HTTP cache.
bool ClearWebEngineProfile();

}  // namespace varonel
