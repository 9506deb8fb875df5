// shell/config/updater_key.cpp - encoding and checking the minisign public-key setting.
#include "shell/config/updater_key.hpp"

#include <cstdint>
#include <vector>

#include "qv/text/encoding.hpp"

namespace qv::app::shell_config {
namespace {

constexpr std::string_view kCommentPrefix = "untrusted comment: ";
constexpr std::size_t kKeyBytes = 2 + 8 + 32;

std::unexpected<Error> invalid(std::string detail) {
  return std::unexpected(Error{Code::InvalidPublicKey, std::move(detail)});
}

// The next line without its "\n" or "\r\n"; `rest` moves past it.
std::string_view next_line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// minisign writes the key id as the hex digits of its little-endian 64-bit value.
std::string key_id_hex(const std::vector<std::uint8_t>& key) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string hex;
  for (std::size_t i = 9; i >= 2; --i) {
    hex += kDigits[key[i] >> 4U];
    hex += kDigits[key[i] & 0x0fU];
  }
  return hex;
}

bool same_hex(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char upper = (a[i] >= 'a' && a[i] <= 'f') ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (upper != b[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string public_key_setting(std::string_view key_file_text) {
  return text::base64_encode(text::as_bytes(key_file_text));
}

std::expected<void, Error> check_public_key_setting(std::string_view setting) {
  const auto decoded = text::base64_decode(setting);
  if (!decoded) {
    return invalid("no es Base64");
  }
  const std::string file(decoded->begin(), decoded->end());
  std::string_view rest = file;
  const std::string_view comment = next_line(rest);
  const std::string_view key_line = next_line(rest);
  if (!rest.empty()) {
    return invalid("el archivo de clave debe tener dos líneas");
  }
  if (!comment.starts_with(kCommentPrefix)) {
    return invalid("falta el comentario");
  }
  const auto key = text::base64_decode(key_line);
  if (!key || key->size() != kKeyBytes || (*key)[0] != 'E' || (*key)[1] != 'd') {
    return invalid("la línea de clave no es una clave Ed25519 de minisign");
  }
  const std::string id = key_id_hex(*key);
  const bool names_id = comment.size() > id.size() && comment[comment.size() - id.size() - 1] == ' ' &&
                        same_hex(comment.substr(comment.size() - id.size()), id);
  if (!names_id) {
    return invalid("el comentario no nombra el id de la clave " + id);
  }
  return {};
}

}  // namespace qv::app::shell_config
