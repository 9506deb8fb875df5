// qv/kits_core/minisign.cpp - minisign key and signature file formats.
#include "minisign.hpp"

#include <algorithm>
#include <vector>

#include "qv/text/encoding.hpp"
#include "qv/text/unicode.hpp"

namespace qv::kits_core::detail {
namespace {

// Turns the text of a minisign key or signature file into fixed-size structs; it checks shape
// only, never whether a signature holds. Both parsers trim the text, decode Base64 and compare the
// exact decoded size before copy_into takes slices, so the size check has to stay ahead of the
// copies. A wrong layout ends as Format, and wrong leading letters end as Algorithm.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // The bound is <= so that a final empty line counts: "a\n" gives "a" and "". Callers trim first,
  // so a newline at the end of a file does not add a line to their counts.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

// There is no bounds check here: the caller must know that at + N is within bytes.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
}

}  // namespace

std::expected<MinisignPublicKey, SignatureFailure> parse_minisign_public_key(std::string_view text) {
  std::string_view line = qv::text::trim(text);
  if (line.starts_with(kUntrusted)) {
    const auto all = lines(line);
    if (all.size() != 2) return std::unexpected(SignatureFailure::Format);
    line = qv::text::trim(all[1]);
  }
  const auto bytes = qv::text::base64_decode(line);
  // 42 bytes are 2 letters, 8 of key id and 32 of key, which gives the offsets 2 and 10 below.
  if (!bytes || bytes->size() != 42) return std::unexpected(SignatureFailure::Format);
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::unexpected(SignatureFailure::Algorithm);
  MinisignPublicKey key;
  copy_into(key.key_id, *bytes, 2);
  copy_into(key.key, *bytes, 10);
  return key;
}

std::expected<MinisignSignature, SignatureFailure> parse_minisign_signature(std::string_view text) {
  const auto all = lines(qv::text::trim(text));
  if (all.size() != 4 || !all[0].starts_with(kUntrusted) || !all[2].starts_with(kTrusted)) {
    return std::unexpected(SignatureFailure::Format);
  }
  const auto signature = qv::text::base64_decode(all[1]);
  const auto global = qv::text::base64_decode(all[3]);
  // 74 bytes are 2 letters, 8 of key id and 64 of signature.
  if (!signature || signature->size() != 74 || !global || global->size() != 64) {
    return std::unexpected(SignatureFailure::Format);
  }
  MinisignSignature out;
  const char a = static_cast<char>((*signature)[0]);
  const char b = static_cast<char>((*signature)[1]);
  if (a != 'E' || (b != 'D' && b != 'd')) return std::unexpected(SignatureFailure::Algorithm);
  out.prehashed = b == 'D';
  copy_into(out.key_id, *signature, 2);
  copy_into(out.signature, *signature, 10);
  // The text after the prefix is kept as it stands, because the global signature covers it.
  out.trusted_comment = std::string(all[2].substr(kTrusted.size()));
  std::copy(global->begin(), global->end(), out.global_signature.begin());
  return out;
}

}  // namespace qv::kits_core::detail
