/*
 * Holds the Windows and macOS behaviour behind two interfaces, Win32Api and ProcessRunner, so the
 * logic itself makes no system calls beyond reading the environment. The Windows functions pass
 * their texts through widened(); the macOS ones build AppleScript and hand it to osascript.
 */
#include "desktop/other_platforms.hpp"

#include <chrono>
#include <cstdlib>

#include "desktop/launcher_constants.hpp"

namespace qelvo::desktop {

// Decodes UTF-8 by hand. For "ã", bytes C3 A3, the lead gives length 2 and mask 0x1F, so 3 shifted
// by 6 plus 0x23 makes U+00E3.
std::wstring widened(std::string const& text) {
  std::wstring wide;
  for (std::size_t i = 0; i < text.size();) {
    auto const lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // An invalid lead byte or a sequence cut off by the end becomes one U+FFFD, and decoding
    // resumes at the next byte.
    if (length == 0 || i + length > text.size()) {
      wide.push_back(L'\uFFFD');
      ++i;
      continue;
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    // A 16-bit wchar_t needs a surrogate pair: U+1F39B leaves 0xF39B, giving D83C and DF9B.
    if (sizeof(wchar_t) == 2 && code > 0xFFFF) {
      code -= 0x10000;
      wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    } else {
      wide.push_back(static_cast<wchar_t>(code));
    }
  }
  return wide;
}

std::string mutex_name() {
  auto const* configured = std::getenv("QELVO_MIXER_MUTEX_NAME");
  return configured != nullptr ? configured : DEFAULT_MUTEX_NAME;
}

void set_windows_app_identity(Win32Api& api) { api.set_app_user_model_id(widened(APP_USER_MODEL_ID)); }

bool acquire_windows_instance(Win32Api& api, std::string const& mutex_name) {
  auto const handle = api.create_mutex(widened(mutex_name));
  // CreateMutex returns a handle even for an existing mutex, so the last error tells the two apart
  // and must be read before another call changes it.
  return handle != 0 && api.last_error() != ERROR_ALREADY_EXISTS_CODE;
}

void focus_windows_instance(Win32Api& api) {
  auto const window = api.find_window(widened(WINDOW_TITLE));
  if (window == 0) return;
  // Restored first, since a minimised window would stay minimised when brought to the foreground.
  api.show_window(window, SW_RESTORE_COMMAND);
  api.set_foreground_window(window);
}

void Win32Message::show(std::string const& title, std::string const& message, bool error) {
  _api.message_box(widened(title), widened(message), error ? MB_ICON_ERROR : MB_ICON_INFORMATION);
}

std::string osascript_escaped(std::string const& text) {
  std::string escaped;
  for (auto const c : text) {
    // Backslashes are escaped as well as quotes; otherwise one before a quote would undo the
    // quote's escape.
    if (c == '\\' || c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

void OsascriptMessage::show(std::string const& title, std::string const& message, bool error) {
  auto const script = "display alert \"" + osascript_escaped(title) + "\" message \"" + osascript_escaped(message) +
                      "\" as " + (error ? "critical" : "informational");
  // If osascript does not succeed within 20 seconds, the text still reaches the log.
  if (!_runner.run({OSASCRIPT, "-e", script}, std::chrono::seconds(20))) LoggedMessage().show(title, message, error);
}

void focus_macos_instance(ProcessRunner& runner) {
  runner.run({OSASCRIPT, "-e", std::string("tell application \"") + WINDOW_TITLE + "\" to activate"},
             std::chrono::seconds(5));
}

}  // namespace qelvo::desktop
