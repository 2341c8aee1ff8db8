#include "client/ui/GlobalHotKey.h"

#include <xcb/xcb.h>

#include <QMetaObject>
#include <QSocketNotifier>
#include <cstdlib>
#include <memory>

#include "client/core/Language.h"
#include "client/ui/BrowserWidget.h"
#include "client/wiring/ClientRuntime.h"

namespace varonel {

namespace {

// The modifier combinations grabbed with the key: none, CapsLock, NumLock (Mod2), and both.
constexpr std::uint16_t kModifiers[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

}  // namespace

std::uint32_t GlobalHotKey::KeySymbol(const std::string& keyName) {
  static const std::pair<const char*, std::uint32_t> kKeys[] = {{"F6", 0xffc3},  {"F7", 0xffc4},   {"F8", 0xffc5},
                                                                {"F9", 0xffc6},  {"F10", 0xffc7},  {"F11", 0xffc8},
                                                                {"F12", 0xffc9}, {"HOME", 0xff50}, {"END", 0xff57}};
  for (const auto& [name, sym] : kKeys) {
    if (keyName == name) return sym;
  }
  return 0;
}

GlobalHotKey::GlobalHotKey(QObject* parent) : QObject(parent) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return;
  int screenNumber = 0;
  xcb_connection_t* conn = xcb_connect(display, &screenNumber);
  if (xcb_connection_has_error(conn)) {
    xcb_disconnect(conn);
    return;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screenNumber && it.rem; ++i)
    xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(conn);
    return;
  }
  m_conn = conn;
  m_root = it.data->root;
  m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_conn), QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

GlobalHotKey::~GlobalHotKey() {
  release();
  if (m_conn) xcb_disconnect(m_conn);
}

std::uint8_t GlobalHotKey::keycodeOf(std::uint32_t keysym) const {
  const xcb_setup_t* setup = xcb_get_setup(m_conn);
  const xcb_keycode_t first = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
      xcb_get_keyboard_mapping_reply(m_conn, xcb_get_keyboard_mapping(m_conn, first, static_cast<std::uint8_t>(count)),
                                     nullptr),
      &std::free);
  if (!reply) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
  const int perKey = reply->keysyms_per_keycode;
  for (int k = 0; k < count; ++k) {
    for (int j = 0; j < perKey; ++j) {
      if (syms[k * perKey + j] == keysym) return static_cast<std::uint8_t>(first + k);
    }
  }
  return 0;
}

bool GlobalHotKey::grab(const std::string& keyName) {
  release();  // registering again is harmless: the key held before goes first
  if (!m_conn) return false;
  const std::uint32_t sym = KeySymbol(keyName);
  const std::uint8_t code = sym ? keycodeOf(sym) : 0;
  if (!code) return false;
  bool refused = false;
  for (std::uint16_t mods : kModifiers) {
    const xcb_void_cookie_t cookie =
        xcb_grab_key_checked(m_conn, 1, m_root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // A checked request: a key another client holds comes back as an error here, to us alone.
    if (xcb_generic_error_t* error = xcb_request_check(m_conn, cookie)) {
      std::free(error);
      refused = true;
    }
  }
  if (refused) {
    for (std::uint16_t mods : kModifiers)
      xcb_ungrab_key(m_conn, code, m_root, mods);
    xcb_flush(m_conn);
    return false;
  }
  xcb_flush(m_conn);
  m_keycode = code;
  m_keyName = keyName;
  m_down = false;
  return true;
}

void GlobalHotKey::release() {
  if (!m_conn || !m_keycode) return;
  for (std::uint16_t mods : kModifiers)
    xcb_ungrab_key(m_conn, m_keycode, m_root, mods);
  xcb_flush(m_conn);
  m_keycode = 0;
  m_keyName.clear();
}

void GlobalHotKey::readEvents() {
  if (!m_conn) return;
  bool pressed = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn)) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
      const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
      // Auto-repeat: a press while the key is down, or a press at the time of the release just before it.
      if (key->detail == m_keycode && !m_down && key->time != m_lastRelease) pressed = true;
      if (key->detail == m_keycode) m_down = true;
    } else if (type == XCB_KEY_RELEASE) {
      const auto* key = reinterpret_cast<xcb_key_release_event_t*>(event);
      if (key->detail == m_keycode) {
        m_down = false;
        m_lastRelease = key->time;
      }
    }
    std::free(event);
  }
  if (xcb_connection_has_error(m_conn)) {
    // The display went away: the key can no longer come.
    m_notifier->setEnabled(false);
    return;
  }
  // The switch waits with the window running: it runs from the event loop, not inside this read.
  if (pressed && onPressed)
    QMetaObject::invokeMethod(
        this, [this] { onPressed(); }, Qt::QueuedConnection);
}

bool ClearWebEngineProfile() {
  BrowserWidget::clearTraces();
  return true;
}

void InstallDesktopSwitching(ClientRuntime& runtime, GlobalHotKey& hotKey,
                             std::function<void(const std::string& title, const std::string& text)> notify) {
  if (!runtime.switcher) return;
  LineSwitcher& switcher = *runtime.switcher;
  ClientContext& ctx = runtime.ctx;
  Services& s = *runtime.services;
  auto told = std::make_shared<bool>(false);
  switcher.hooks.grabKey = [&hotKey, &ctx, &s, told, notify](const std::string& key) {
    if (!hotKey.available()) {
      if (!*told && notify) {
        notify(Localised(ctx, "换节点热键不可用", "Hotkey unavailable"),
               Localised(ctx, "此桌面没有X11，无法注册全局热键；请使用菜单中的“一键换IP”",
                         "This desktop has no X11 for a global hotkey; use the menu entry instead"));
      }
      *told = true;
      return false;
    }
    if (hotKey.grab(key)) return true;
    s.prompts.message(Localised(ctx, "热键" + key + "已被其它程序占用，请换一个热键",
                                "The hotkey " + key + " is used by another program, please choose another"),
                      ctx.applicationTitle, MessageIcon::Warning);
    return false;
  };
  switcher.hooks.releaseKey = [&hotKey] { hotKey.release(); };
  switcher.hooks.clearBrowserTraces = [] { return ClearWebEngineProfile(); };
  hotKey.onPressed = [&switcher] { switcher.HotKeySwitchLine(); };
}

}  // namespace varonel
