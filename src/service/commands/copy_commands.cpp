// `copy` and `copy_many`: one object's settings onto one or several others of its kind.
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "errors.hpp"
#include "service/commands/command_fields.hpp"
#include "service/commands/console_commands.hpp"

namespace qelvo::service {

namespace net = boost::asio;
using console::ZuvennMixer;

namespace {

using CopyOperation = net::awaitable<void> (*)(ZuvennMixer&, std::int64_t, std::int64_t, bool);

// One row of the copy table. The lambdas in the rows capture nothing, so each converts to the
// plain function pointer CopyOperation, which lets the table be constexpr. All rows share one
// signature; the final bool reaches every copy, but rows other than the input one leave it unnamed
// and drop it.
struct CopyKind {
  std::string_view entity;
  CopyOperation copy;
};

// Only inputs copy their phantom power, and only when asked.
constexpr std::array<CopyKind, 8> COPY_KINDS{{
    {"input", [](ZuvennMixer& m, std::int64_t s, std::int64_t t, bool phantom) { return m.copy_channel(s, t, phantom); }},
    {"aux", [](ZuvennMixer& m, std::int64_t s, std::int64_t t, bool) { return m.copy_aux_bus(s, t); }},
    {"fx_return", [](ZuvennMixer& m, std::int64_t s, std::int64_t t, bool) { return m.copy_fx_return(s, t); }},
    {"effect", [](ZuvennMixer& m, std::int64_t s, std::int64_t t, bool) { return m.copy_effect_processor(s, t); }},
    {"master", [](ZuvennMixer& m, std::int64_t s, std::int64_t t, bool) { return m.copy_master_bus(s, t); }},
    {"dca", [](ZuvennMixer& m, std::int64_t s, std::int64_t t, bool) { return m.copy_dca(s, t); }},
    {"mute_group", [](ZuvennMixer& m, std::int64_t s, std::int64_t t, bool) { return m.copy_mute_group(s, t); }},
    {"phantom_group", [](ZuvennMixer& m, std::int64_t s, std::int64_t t, bool) { return m.copy_phantom_group(s, t); }},
}};

// Checks the whole list before the first copy, then copies in list order; a failing copy ends
// the command and the ones before it stay done.
BranchResult copy_to(ZuvennMixer& mixer, Json const& message, long long source, std::vector<long long> targets) {
  // Without this test an empty list would skip the loop and report success for 0 targets.
  if (targets.empty()) throw ValueError("Selecione ao menos um destino");
  // The check sorts a copy because adjacent_find sees equal neighbours only, while the copies must
  // still run in the caller's order. Targets 3, 1, 3 sort to 1, 3, 3 and are refused before any
  // copy.
  auto sorted = targets;
  std::ranges::sort(sorted);
  if (std::ranges::adjacent_find(sorted) != sorted.end()) {
    throw ValueError("A lista de destinos contém itens repetidos");
  }
  // The text is not checked here. copy_entity looks it up on every call, so an unknown entity
  // already fails at the first target.
  auto const entity = text_field(message, "entity");
  bool const include_phantom = truthy_field(message, "include_phantom");
  for (auto const target : targets) co_await copy_entity(mixer, entity, source, target, include_phantom);
  co_return "Configuração copiada para " + std::to_string(targets.size()) + " destino(s)";
}

}  // namespace

// The entity comes by value so that the coroutine owns the text for as long as it may be
// suspended. Equal numbers are refused before the kind is looked up.
net::awaitable<void> copy_entity(ZuvennMixer& mixer, std::string entity, std::int64_t source, std::int64_t target,
                                 bool include_phantom) {
  if (target == source) throw ValueError("Origem e destino devem ser diferentes");
  // The projection compares each row's entity with the text; end() means that no row has it and
  // must be ruled out before the row is used.
  auto const kind = std::ranges::find(COPY_KINDS, std::string_view(entity), &CopyKind::entity);
  if (kind == COPY_KINDS.end()) throw ValueError("Tipo de cópia inválido");
  co_await kind->copy(mixer, source, target, include_phantom);
}

BranchResult copy_command(ZuvennMixer& mixer, Json const& message) {
  auto const source = required_integer_field(message, "source");
  // The parentheses matter: target 5 gives a list holding just 5, where braces would give the two
  // items 1 and 5. A list of one passes the empty and repeat tests of copy_to.
  std::vector<long long> targets(1, required_integer_field(message, "target"));
  co_return co_await copy_to(mixer, message, source, std::move(targets));
}

BranchResult copy_many_command(ZuvennMixer& mixer, Json const& message) {
  auto const source = required_integer_field(message, "source");
  co_return co_await copy_to(mixer, message, source, integer_list_field(message, "targets"));
}

}  // namespace qelvo::service
