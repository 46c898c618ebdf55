#include "service/osc/osc_packet.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace qelvo::service {
namespace {

constexpr std::string_view BUNDLE_TAG{"#bundle\0", 8};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : _bytes(bytes) {}
  bool at_end() const { return _at == _bytes.size(); }
  std::size_t left() const { return _bytes.size() - _at; }

  // A NUL-terminated string padded to a multiple of four bytes.
  std::optional<std::string> text() {
    auto const end = _bytes.find('\0', _at);
    if (end == std::string_view::npos) return std::nullopt;
    std::string value(_bytes.substr(_at, end - _at));
    auto const padded = (end + 4) & ~std::size_t{3};
    if (padded > _bytes.size()) return std::nullopt;
    for (auto i = end; i < padded; ++i) {
      if (_bytes[i] != '\0') return std::nullopt;
    }
    _at = padded;
    return value;
  }
  std::optional<std::uint32_t> u32() {
    if (left() < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(_bytes[_at++]);
    return value;
  }
  std::optional<std::uint64_t> u64() {
    auto const high = u32();
    if (!high) return std::nullopt;
    auto const low = u32();
    if (!low) return std::nullopt;
    return (std::uint64_t{*high} << 32) | *low;
  }
  std::optional<std::string_view> bytes(std::size_t count) {
    if (left() < count) return std::nullopt;
    auto const value = _bytes.substr(_at, count);
    _at += count;
    return value;
  }
  bool skip_padding(std::size_t count) {
    auto const padding = (4 - count % 4) % 4;
    auto const zeros = bytes(padding);
    return zeros && zeros->find_first_not_of('\0') == std::string_view::npos;
  }

 private:
  std::string_view _bytes;
  std::size_t _at = 0;
};

std::optional<OscArgument> read_argument(Reader& reader, char tag) {
  switch (tag) {
    case 'i':
      if (auto const v = reader.u32()) return static_cast<std::int32_t>(*v);
      return std::nullopt;
    case 'h':
      if (auto const v = reader.u64()) return static_cast<std::int64_t>(*v);
      return std::nullopt;
    case 'f':
      if (auto const v = reader.u32()) return std::bit_cast<float>(*v);
      return std::nullopt;
    case 'd':
      if (auto const v = reader.u64()) return std::bit_cast<double>(*v);
      return std::nullopt;
    case 's':
    case 'S':
      if (auto v = reader.text()) return std::move(*v);
      return std::nullopt;
    case 'b': {
      auto const size = reader.u32();
      if (!size || *size > reader.left()) return std::nullopt;
      auto const data = reader.bytes(*size);
      if (!data || !reader.skip_padding(*size)) return std::nullopt;
      return OscBlob(data->begin(), data->end());
    }
    case 'T':
      return true;
    case 'F':
      return false;
    case 'N':
      return OscNil{};
    case 'I':
      return OscImpulse{};
    default:
      return std::nullopt;
  }
}

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool decode_message(std::string_view bytes, std::vector<OscMessage>& out, std::string* error) {
  Reader reader(bytes);
  auto address = reader.text();
  if (!address || address->empty() || address->front() != '/') return fail(error, "endereço OSC inválido");
  OscMessage message{std::move(*address), {}};
  // A message without a type tag string is an old form that carries no arguments.
  if (!reader.at_end()) {
    auto const tags = reader.text();
    if (!tags || tags->empty() || tags->front() != ',') return fail(error, "tipos de argumento inválidos");
    for (auto const tag : std::string_view(*tags).substr(1)) {
      auto argument = read_argument(reader, tag);
      if (!argument) return fail(error, std::string("argumento inválido do tipo '") + tag + "'");
      message.arguments.push_back(std::move(*argument));
    }
    if (!reader.at_end()) return fail(error, "bytes além dos argumentos");
  }
  out.push_back(std::move(message));
  return true;
}

bool decode_element(std::string_view bytes, std::vector<OscMessage>& out, std::string* error, int depth) {
  if (bytes.empty() || bytes.size() % 4 != 0) return fail(error, "tamanho de pacote OSC inválido");
  if (bytes.front() == '/') return decode_message(bytes, out, error);
  if (!bytes.starts_with(BUNDLE_TAG)) return fail(error, "pacote OSC inválido");
  if (depth >= OSC_BUNDLE_DEPTH_LIMIT) return fail(error, "pacotes OSC aninhados demais");
  Reader reader(bytes.substr(BUNDLE_TAG.size()));
  if (!reader.u64()) return fail(error, "pacote OSC inválido");  // time tag
  while (!reader.at_end()) {
    auto const size = reader.u32();
    if (!size || *size > reader.left()) return fail(error, "elemento de pacote OSC truncado");
    if (!decode_element(*reader.bytes(*size), out, error, depth + 1)) return false;
  }
  return true;
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}
void put_u64(std::string& out, std::uint64_t value) {
  put_u32(out, static_cast<std::uint32_t>(value >> 32));
  put_u32(out, static_cast<std::uint32_t>(value));
}
void put_text(std::string& out, std::string_view text) {
  out.append(text);
  out.append(4 - text.size() % 4, '\0');
}

struct TagOf {
  char operator()(std::int32_t) const { return 'i'; }
  char operator()(std::int64_t) const { return 'h'; }
  char operator()(float) const { return 'f'; }
  char operator()(double) const { return 'd'; }
  char operator()(std::string const&) const { return 's'; }
  char operator()(OscBlob const&) const { return 'b'; }
  char operator()(bool value) const { return value ? 'T' : 'F'; }
  char operator()(OscNil) const { return 'N'; }
  char operator()(OscImpulse) const { return 'I'; }
};

}  // namespace

std::optional<std::vector<OscMessage>> decode_osc_packet(std::string_view bytes, std::string* error) {
  std::vector<OscMessage> messages;
  if (!decode_element(bytes, messages, error, 0)) return std::nullopt;
  return messages;
}

char osc_type_tag(OscArgument const& argument) { return std::visit(TagOf{}, argument); }

std::string encode_osc_message(OscMessage const& message) {
  std::string out;
  put_text(out, message.address);
  std::string tags = ",";
  for (auto const& argument : message.arguments) tags.push_back(osc_type_tag(argument));
  put_text(out, tags);
  for (auto const& argument : message.arguments) {
    if (auto const* i = std::get_if<std::int32_t>(&argument)) {
      put_u32(out, static_cast<std::uint32_t>(*i));
    } else if (auto const* h = std::get_if<std::int64_t>(&argument)) {
      put_u64(out, static_cast<std::uint64_t>(*h));
    } else if (auto const* f = std::get_if<float>(&argument)) {
      put_u32(out, std::bit_cast<std::uint32_t>(*f));
    } else if (auto const* d = std::get_if<double>(&argument)) {
      put_u64(out, std::bit_cast<std::uint64_t>(*d));
    } else if (auto const* s = std::get_if<std::string>(&argument)) {
      put_text(out, *s);
    } else if (auto const* b = std::get_if<OscBlob>(&argument)) {
      put_u32(out, static_cast<std::uint32_t>(b->size()));
      out.append(b->begin(), b->end());
      out.append((4 - b->size() % 4) % 4, '\0');
    }
  }
  return out;
}

std::string encode_osc_bundle(std::vector<std::string> const& encoded_messages) {
  std::string out(BUNDLE_TAG);
  put_u64(out, 1);  // "immediately"
  for (auto const& message : encoded_messages) {
    put_u32(out, static_cast<std::uint32_t>(message.size()));
    out.append(message);
  }
  return out;
}

std::optional<double> osc_number(OscArgument const& argument) {
  double value = 0;
  if (auto const* i = std::get_if<std::int32_t>(&argument)) {
    value = *i;
  } else if (auto const* h = std::get_if<std::int64_t>(&argument)) {
    value = static_cast<double>(*h);
  } else if (auto const* f = std::get_if<float>(&argument)) {
    value = *f;
  } else if (auto const* d = std::get_if<double>(&argument)) {
    value = *d;
  } else if (auto const* b = std::get_if<bool>(&argument)) {
    value = *b ? 1 : 0;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace qelvo::service
