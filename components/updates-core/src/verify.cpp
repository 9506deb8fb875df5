// qv/updates_core/verify.cpp - the signature and signed-version checks of update packages.
#include "qv/updates_core/verify.hpp"

#include <fmt/format.h>

#include "qv/minisign/minisign.hpp"
#include "qv/text/encoding.hpp"
#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"
#include "qv/updates_core/version.hpp"

namespace qv::updates_core {
namespace {

// Checks that a package was signed by the given key and that the signed version is the announced
// one. Key and signature arrive as base64 around minisign text, so both are decoded and parsed
// first. The package signature and the global signature are tested next, and the version in the
// trusted comment is read after both hold. Each failure maps to a kind that verify_error_text
// turns into text.
constexpr std::string_view kVersionItem = "version:";

std::unexpected<VerifyError> fail(VerifyError::Kind kind) { return std::unexpected(VerifyError{kind, {}, {}}); }

// A text quoted and escaped the way a debug dump prints it.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Strips every leading "v", so "v1.4.2" and "1.4.2" parse alike.
std::string_view without_v(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return text;
}

}  // namespace

std::string verify_error_text(const VerifyError& error) {
  switch (error.kind) {
    case VerifyError::Kind::BadEncoding: return "BadEncoding";
    case VerifyError::Kind::BadSignature: return "BadSignature";
    case VerifyError::Kind::MissingVersion: return "MissingVersion";
    case VerifyError::Kind::VersionMismatch:
      return fmt::format("VersionMismatch {{ signed: {}, announced: {} }}", debug_quoted(error.signed_version),
                         debug_quoted(error.announced_version));
  }
  return "BadEncoding";
}

std::expected<std::string, VerifyError> decode_base64_text(std::string_view text) {
  // Trimming lets a text end in a line break, as one read from a file often does.
  const auto bytes = qv::text::base64_decode(qv::text::trim(text));
  if (!bytes) return fail(VerifyError::Kind::BadEncoding);
  std::string out(bytes->begin(), bytes->end());
  if (!qv::text::is_valid_utf8(out)) return fail(VerifyError::Kind::BadEncoding);
  return out;
}

std::expected<void, VerifyError> check_signed_version(std::string_view trusted_comment, std::string_view announced) {
  std::string_view signed_version;
  bool found = false;
  std::size_t start = 0;
  // Items are separated by tabs and the first with the prefix wins. At the last item `end` is the
  // size, so `start` moves past it and the loop stops.
  while (start <= trusted_comment.size()) {
    std::size_t end = trusted_comment.find('\t', start);
    if (end == std::string_view::npos) end = trusted_comment.size();
    const std::string_view item = trusted_comment.substr(start, end - start);
    if (item.size() >= kVersionItem.size() && item.starts_with(kVersionItem)) {
      signed_version = item.substr(kVersionItem.size());
      found = true;
      break;
    }
    start = end + 1;
  }
  if (!found) return fail(VerifyError::Kind::MissingVersion);
  const auto signed_triple = parse_triple(without_v(signed_version));
  const auto announced_triple = parse_triple(without_v(announced));
  // Numbers are compared when both sides parse; otherwise the original texts, any "v" included,
  // must be identical.
  const bool match =
      signed_triple && announced_triple ? *signed_triple == *announced_triple : signed_version == announced;
  if (!match) {
    return std::unexpected(
        VerifyError{VerifyError::Kind::VersionMismatch, std::string(signed_version), std::string(announced)});
  }
  return {};
}

std::expected<void, VerifyError> verify_update(std::span<const std::uint8_t> package, std::string_view signature_text,
                                               std::string_view public_key_text, std::string_view announced_version) {
  const auto key_file = decode_base64_text(public_key_text);
  if (!key_file) return std::unexpected(key_file.error());
  const auto key = minisign::parse_public_key(*key_file);
  if (!key) return fail(VerifyError::Kind::BadEncoding);
  const auto signature_file = decode_base64_text(signature_text);
  if (!signature_file) return std::unexpected(signature_file.error());
  const auto signature = minisign::parse_signature(*signature_file);
  if (!signature) return fail(VerifyError::Kind::BadEncoding);

  // A differing key id means another key made the signature, so the cryptographic check is not
  // attempted.
  if (signature->key_id != key->key_id) return fail(VerifyError::Kind::BadSignature);
  bool holds = false;
  // A prehashed signature covers the digest of the package instead of its bytes, so the form must
  // match the one signed.
  if (signature->prehashed) {
    holds = minisign::signature_holds(*key, *signature, minisign::prehash(package));
  } else {
    holds = minisign::signature_holds(*key, *signature, package);
  }
  // The global signature covers the trusted comment; without it, the version read next would not
  // be bound to the key.
  if (!holds || !minisign::global_signature_holds(*key, *signature)) return fail(VerifyError::Kind::BadSignature);
  return check_signed_version(signature->trusted_comment, announced_version);
}

}  // namespace qv::updates_core
