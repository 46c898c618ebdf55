/*
 * Holds the texts users see for update checks and installs, and the exception that carries one of
 * them out of a failed install. Some are chosen while the status object is built, some replace its
 * message after an install, and the rest explain why an install failed.
 */
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace qelvo::service {

// A failed install step whose message reaches the user as it is (answered with status 503).
// Any other failure of the download or the start is reported with INSTALL_FAILED instead.
struct UpdateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr char const* NOT_CONFIGURED = "Atualizações online não estão configuradas nesta compilação.";
inline constexpr char const* UP_TO_DATE = "Você está usando a versão mais recente.";
inline constexpr char const* NO_RELEASE = "Nenhum release público foi publicado ainda para esta plataforma.";
// This text and the next are given to the HTTP client as its error messages; they come back
// through `last_error`, which update_status shows ahead of any version text.
inline constexpr char const* CHECK_UNREACHABLE = "Não foi possível verificar atualizações agora";
inline constexpr char const* CHECK_INVALID_RESPONSE = "O servidor retornou dados de atualização inválidos";

// Used for platforms other than "macos", which gets the next text.
inline constexpr char const* INSTALLER_STARTED = "Atualização verificada. O instalador foi iniciado.";
inline constexpr char const* DISK_IMAGE_OPENED = "Atualização verificada. A imagem de instalação foi aberta.";

// This text and the next two are thrown by install_update before it downloads anything.
inline constexpr char const* NO_UPDATE = "Nenhuma atualização está disponível para esta versão.";
inline constexpr char const* INVALID_INTEGRITY_DATA = "O release publicado não possui dados de integridade válidos.";
inline constexpr char const* INVALID_INSTALLER_URL = "O endereço do instalador publicado é inválido.";
inline constexpr char const* SIZE_MISMATCH = "O tamanho do instalador baixado não corresponde ao release publicado.";
inline constexpr char const* DIGEST_MISMATCH = "A verificação de segurança do instalador falhou (SHA-256 diferente).";
inline constexpr char const* NOT_WINDOWS_INSTALLER = "O arquivo baixado não é um instalador Windows válido.";
inline constexpr char const* DISK_IMAGE_UNCHECKED = "Não foi possível validar a imagem de instalação do macOS.";
inline constexpr char const* NOT_DISK_IMAGE = "O arquivo baixado não é uma imagem DMG válida.";
inline constexpr char const* WINDOWS_ONLY = "O instalador Windows só pode ser iniciado no Windows.";
inline constexpr char const* MACOS_ONLY = "A imagem DMG só pode ser aberta no macOS.";
// Stands in for the text of an exception that is not an UpdateError; the original text goes to the
// log only.
inline constexpr char const* INSTALL_FAILED = "Não foi possível baixar ou iniciar a atualização.";

// "Qelvo Mixer <version> está disponível."
inline std::string update_available_message(std::string_view version) {
  // Copied into a string because + does not join a literal and a string_view.
  return "Qelvo Mixer " + std::string(version) + " está disponível.";
}

// "Atualização automática não é suportada em <platform>."
inline std::string unsupported_platform_message(std::string_view platform) {
  return "Atualização automática não é suportada em " + std::string(platform) + ".";
}

}  // namespace qelvo::service
