/*
 * Puts an icon with a pop-up menu in the notification area and turns clicks on it into the actions
 * of the menu items. The shell reports to the control window, whose handlers either run the
 * default item or open the menu; a choice there returns as WM_COMMAND and ends in run_item(). An
 * item's position in _options.menu gives its command id, so that list must keep its order once the
 * menu is built. _shown records whether the icon is wanted.
 */
#include "desktop/windows/notify_tray.hpp"

#include <cwchar>

#include "desktop/other_platforms.hpp"
#include "service/logging/log_setup.hpp"

namespace qelvo::desktop {

namespace {

constexpr UINT TRAY_ICON_ID = 1;

}  // namespace

// The caller owns the icon and must destroy it. The bitmap is sized from width and height while
// the loop follows `pixels`, which must therefore hold no more than width * height * 4 bytes.
HICON icon_of(RgbaImage const& picture) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = picture.width;
  header.bV5Height = -picture.height;  // top-down rows, as the picture keeps them
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  auto* const screen = ::GetDC(nullptr);
  auto* const color = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (color == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
    // Icons take straight alpha in BGRA order.
    out[i] = picture.pixels[i + 2];
    out[i + 1] = picture.pixels[i + 1];
    out[i + 2] = picture.pixels[i];
    out[i + 3] = picture.pixels[i + 3];
  }
  auto* const mask = ::CreateBitmap(picture.width, picture.height, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, color};
  // The icon gets copies of both bitmaps, so they are deleted whether or not it was made.
  auto* const icon = ::CreateIconIndirect(&info);
  ::DeleteObject(mask);
  ::DeleteObject(color);
  return icon;
}

NotifyTray::NotifyTray(ControlWindow& control, TrayOptions options) : _control(control), _options(std::move(options)) {
  _menu = ::CreatePopupMenu();
  for (std::size_t i = 0; i < _options.menu.size(); ++i) {
    auto const& item = _options.menu[i];
    // A separator still uses up its position: with an item, a separator and an item, the commands
    // are 1 and 3.
    if (item.label.empty()) {
      ::AppendMenuW(_menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    ::AppendMenuW(_menu, MF_STRING, tray_command_id(i), widened(item.label).c_str());
    if (item.is_default) ::SetMenuDefaultItem(_menu, tray_command_id(i), FALSE);
  }
  _icon = icon_of(_options.picture);
  _control.on(WM_COMMAND, [this](WPARAM wparam, LPARAM) -> LRESULT {
    run_item(LOWORD(wparam));
    return 0;
  });
  _control.on(TRAY_CALLBACK_MESSAGE, [this](WPARAM, LPARAM lparam) -> LRESULT {
    // The event is in the low word both when lparam is the bare message and when the shell packs
    // the icon's id above it.
    switch (LOWORD(lparam)) {
      case WM_LBUTTONUP:
      case NIN_SELECT:
      case NIN_KEYSELECT:
        for (std::size_t i = 0; i < _options.menu.size(); ++i) {
          if (_options.menu[i].is_default) run_item(tray_command_id(i));
        }
        break;
      case WM_RBUTTONUP:
      case WM_CONTEXTMENU:
        show_menu();
        break;
      default:
        break;
    }
    return 0;
  });
  // Explorer started again (after a crash, or late at logon): the icon is added anew.
  if (auto const restarted = ::RegisterWindowMessageW(L"TaskbarCreated"); restarted != 0) {
    _control.on(restarted, [this](WPARAM, LPARAM) -> LRESULT {
      // An icon that stop() has removed must not come back with the taskbar.
      if (_shown) add();
      return 0;
    });
  }
}

NotifyTray::~NotifyTray() {
  // The shell's entry is removed before the icon and the menu it relies on are destroyed.
  stop();
  if (_icon != nullptr) ::DestroyIcon(_icon);
  ::DestroyMenu(_menu);
}

NOTIFYICONDATAW NotifyTray::icon_data(UINT flags) const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = _control.handle();
  data.uID = TRAY_ICON_ID;
  data.uFlags = flags;
  data.uCallbackMessage = TRAY_CALLBACK_MESSAGE;
  data.hIcon = _icon;
  auto const tooltip = widened(_options.tooltip);
  // One character is held back: the structure starts zeroed, so a tooltip that is cut short still
  // ends in a null.
  std::wcsncpy(data.szTip, tooltip.c_str(), std::size(data.szTip) - 1);
  return data;
}

void NotifyTray::add() {
  auto data = icon_data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
  if (!::Shell_NotifyIconW(NIM_ADD, &data)) {
    service::logger(service::DESKTOP_LOGGER)->warn("O ícone da bandeja não pôde ser mostrado");
  }
}

void NotifyTray::start() {
  // The flag stays set even if add() fails, which lets the taskbar's restart message try again.
  if (_shown.exchange(true)) return;
  add();
}

void NotifyTray::stop() {
  if (!_shown.exchange(false)) return;
  // Window and id are enough to identify the icon for deletion, so no flags are set.
  auto data = icon_data(0);
  ::Shell_NotifyIconW(NIM_DELETE, &data);
}

void NotifyTray::run_item(UINT id) {
  // Zero is refused first, since id - 1 would wrap around; the upper bound keeps foreign command
  // ids out of the list.
  if (id == 0 || id > _options.menu.size()) return;
  auto const& action = _options.menu[id - 1].action;
  if (action) action();
}

void NotifyTray::show_menu() {
  POINT cursor{};
  ::GetCursorPos(&cursor);
  // Without the foreground the menu would stay open after a click elsewhere.
  ::SetForegroundWindow(_control.handle());
  ::TrackPopupMenuEx(_menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, cursor.x, cursor.y, _control.handle(), nullptr);
  ::PostMessageW(_control.handle(), WM_NULL, 0, 0);
}

}  // namespace qelvo::desktop
