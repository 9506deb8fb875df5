// qv/updates_core/release_document.cpp - the release document's reader.
#include "qv/updates_core/release_document.hpp"

#include <boost/url/parse.hpp>

#include "qv/json/parse_value.hpp"
#include "qv/minisign/minisign.hpp"
#include "qv/text/time_format.hpp"
#include "qv/updates_core/verify.hpp"

namespace qv::updates_core {
namespace {

// Reads the JSON release document in steps and stops at the first problem, with a failure reason
// that tells a bad document from a missing platform or a bad signature. The version is compared
// before anything else is looked at, so an old release ends the reading early with an empty
// success. The signature is only checked for its form here; the package itself is not involved.
std::unexpected<CheckFailure> fail(UpdateFailure reason, std::string description) {
  return std::unexpected(CheckFailure{reason, std::move(description)});
}

// Returns a pointer into `object`, valid while that document lives, or null when the member is
// missing or not a string.
const std::string* text_member(const qv::json::Value& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

}  // namespace

std::expected<std::optional<ReleaseInfo>, CheckFailure> read_release_document(std::string_view text,
                                                                              const Version& running) {
  const auto document = qv::json::parse_value(text);
  if (!document || !document->is_object()) return fail(UpdateFailure::Server, "el documento de versión no es un objeto JSON");
  const std::string* version = text_member(*document, "version");
  if (version == nullptr) return fail(UpdateFailure::Server, "el documento de versión no tiene versión");
  const auto parsed = parse_triple(*version);
  if (!parsed) return fail(UpdateFailure::Server, "versión no válida: " + *version);
  // With 1.4.2 running, a document for 1.4.2 or 1.4.1 gives an empty result even if its platforms
  // are missing.
  if (!(*parsed > running)) return std::optional<ReleaseInfo>{};

  ReleaseInfo release;
  release.version = *version;
  // An absent or null date is accepted and leaves pub_date empty; any other value must parse.
  if (const auto date = document->find("pub_date"); date != document->end() && !date->is_null()) {
    if (!date->is_string()) return fail(UpdateFailure::Server, "fecha de publicación no válida");
    const auto ms = qv::text::parse_rfc3339_ms(date->get_ref<const std::string&>());
    if (!ms) return fail(UpdateFailure::Server, "fecha de publicación no válida");
    // Rewritten in UTC, so 12:00 at offset +02:00 is stored as 10:00.
    release.pub_date = qv::text::format_utc_millis(*ms);
  }
  const auto platforms = document->find("platforms");
  if (platforms == document->end() || !platforms->is_object()) {
    return fail(UpdateFailure::UnsupportedPlatform, "el documento de versión no tiene plataformas");
  }
  const auto entry = platforms->find(kReleasePlatform);
  if (entry == platforms->end() || !entry->is_object()) {
    return fail(UpdateFailure::UnsupportedPlatform, "el documento de versión no tiene entrada para linux-x86_64");
  }
  const std::string* url = text_member(*entry, "url");
  // A relative reference has no scheme and is refused.
  if (url == nullptr || !boost::urls::parse_absolute_uri(*url)) {
    return fail(UpdateFailure::Server, "URL del paquete no válida");
  }
  const std::string* signature = text_member(*entry, "signature");
  if (signature == nullptr) return fail(UpdateFailure::Signature, "la versión no tiene firma");
  const auto signature_file = decode_base64_text(*signature);
  if (!signature_file || !minisign::parse_signature(*signature_file)) {
    return fail(UpdateFailure::Signature, "la firma de la versión no se puede decodificar");
  }
  release.download_url = *url;
  // Keeps the base64 text rather than the decoded one, the form verify_update expects.
  release.signature = *signature;
  return release;
}

}  // namespace qv::updates_core
