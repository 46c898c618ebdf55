#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace qelvo::desktop {

inline constexpr char const* WINDOW_TITLE = "Qelvo Mixer";
inline constexpr char const* APP_USER_MODEL_ID = "QelvoMixer.Desktop";
inline constexpr char const* DEFAULT_MUTEX_NAME = "Local\\QelvoMixerDesktopApplication";
#if defined(_WIN32)
inline constexpr char const* SERVER_THREAD_NAME = "qelvo-mixer-server";
#else
// Linux keeps at most 15 characters of a thread's name and refuses a longer one.
inline constexpr char const* SERVER_THREAD_NAME = "qelvo-mixer-srv";
#endif
inline constexpr char const* TRAY_ICON_NAME = "qelvo-mixer";
inline constexpr char const* TRAY_TOOLTIP = "Qelvo Mixer";

inline constexpr char const* MENU_OPEN_WINDOW = "Abrir Qelvo Mixer";
inline constexpr char const* MENU_OPEN_MONITOR = "Abrir Monitor no navegador";
inline constexpr char const* MENU_QUIT = "Encerrar";

inline constexpr char const* STARTUP_LOG_NAME = "startup.log";
inline constexpr char const* LOCK_FILE_NAME = ".desktop.lock";
inline constexpr char const* WINDOW_SETTINGS_NAME = "window.json";
inline constexpr char const* TRAY_ICON_FILE = "qelvo-mixer-app-icon.png";
inline constexpr char const* WINDOW_ICON_FILE = "qelvo-mixer.ico";

// The identifier the launcher logs for the system it runs on.
constexpr char const* platform_identifier() {
#if defined(_WIN32)
  return "win32";
#elif defined(__APPLE__)
  return "darwin";
#else
  return "linux";
#endif
}

// The loopback address of the service on `port`, used by the window, the tray and the readiness wait.
inline std::string local_url(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

}  // namespace qelvo::desktop
