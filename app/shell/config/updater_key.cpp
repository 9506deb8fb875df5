// shell/config/updater_key.cpp - encoding and checking the minisign public-key setting.
#include "shell/config/updater_key.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string_view>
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

// The key id: bytes 2..9 of the key line, a little-endian 64-bit value.
std::uint64_t key_id(const std::vector<std::uint8_t>& key) {
  std::uint64_t id = 0;
  for (std::size_t i = 9; i >= 2; --i) {
    id = (id << 8U) | key[i];
  }
  return id;
}

// The comment's last word read as a hex key id. minisign prints the id without leading zeros,
// so 1 to 16 digits of either case are accepted.
std::optional<std::uint64_t> comment_key_id(std::string_view comment) {
  const std::size_t space = comment.rfind(' ');
  const std::string_view word = space == std::string_view::npos ? std::string_view{} : comment.substr(space + 1);
  if (word.empty() || word.size() > 16) {
    return std::nullopt;
  }
  std::uint64_t id = 0;
  for (const char c : word) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    id = (id << 4U) | digit;
  }
  return id;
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
  const std::uint64_t id = key_id(*key);
  if (comment_key_id(comment) != id) {
    return invalid(fmt::format("el comentario no nombra el id de la clave {:016X}", id));
  }
  return {};
}

}  // namespace qv::app::shell_config
