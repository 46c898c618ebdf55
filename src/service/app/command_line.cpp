#include "service/app/command_line.hpp"

namespace qelvo::service {

namespace {

// The settings the service reads from the environment, in both programs.
constexpr std::string_view SERVICE_ENVIRONMENT_HELP =
    "Variáveis de ambiente:\n"
    "  QELVO_MIXER_HOST              endereço da mesa (vence o salvo em config.json)\n"
    "  QELVO_MIXER_PORT              porta HTTP e WebSocket (padrão 8765)\n"
    "  QELVO_MIXER_DATA_DIR          pasta de dados (config.json, musicians.json, backups)\n"
    "  QELVO_MIXER_LOG_DIR           pasta do log (padrão: logs/ na pasta de dados)\n"
    "  QELVO_MIXER_LOG_PATH          o próprio arquivo de log\n"
    "  QELVO_MIXER_DISCOVERY         auto ou configured: as redes que a busca de mesas percorre\n"
    "  QELVO_MIXER_OSC_PORT          porta UDP do OSC (off desliga; padrão: a salva em config.json, senão desligado)\n"
    "  QELVO_MIXER_RESOURCE_DIR      recursos instalados (padrão: ../share/qelvo-mixer ao lado do programa)\n"
    "  KESTO_PIN                     PIN de acesso, mantido só em memória\n";

}  // namespace

std::optional<int> answer_command_line(std::span<char const* const> arguments, ProgramDescription const& program,
                                       std::string_view version, std::ostream& out, std::ostream& err) {
  // Read in order, as getopt does: the first option that ends the program wins.
  for (std::string_view const argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      out << "Uso: " << program.name << " [--help | --version]\n\n"
          << program.summary << "\n\n"
          << "Opções:\n"
          << "  -h, --help     mostra esta ajuda e sai\n"
          << "      --version  mostra a versão e sai\n\n"
          << SERVICE_ENVIRONMENT_HELP << program.more_environment;
      return 0;
    }
    if (argument == "--version") {
      out << program.name << ' ' << version << '\n';
      return 0;
    }
    // The programs take their settings from the environment only, so any other argument is a mistake.
    err << program.name << ": " << (argument.starts_with('-') ? "opção desconhecida: " : "argumento inesperado: ")
        << argument << '\n'
        << "Tente \"" << program.name << " --help\" para mais informações.\n";
    return 2;
  }
  return std::nullopt;
}

}  // namespace qelvo::service
