// qv/voice_runtime/attest/attestation.cpp - covered files, the signed message and the check.
#include "qv/voice_runtime/attest/attestation.hpp"

#include "qv/json/value.hpp"
#include "qv/log/log.hpp"
#include "qv/voice_runtime/attest/install_key.hpp"
#include "qv/voice_runtime/json_file.hpp"

#include <algorithm>
#include <ranges>
#include <variant>

namespace qv::voice_runtime {
namespace {

// Decides whether a stored profile still matches the attestation kept beside it. The file names a
// profile depends on are derived from the profile and its clone record, while the attestation
// supplies the digests and a MAC made with the installation key. verify_attestation checks the MAC
// first, then the set of names, then each file's digest, and yields the capture only when all of
// them agree. Signer and checker must build the message with attestation_message, byte for byte.
constexpr log::Target kLog{"voice"};

voice_core::VoiceError unverified_silently() {
  return voice_core::VoiceError::consent_rejected({std::string(kProfileUnverified)});
}

}  // namespace

// Accepts one plain path component: "voz.wav" passes, "a/b" and "." do not. Two dots anywhere are
// refused, so "a..b" fails as well.
bool is_safe_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\") == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// The result is sorted and free of duplicates because verify_attestation compares it element by
// element with the keys of a map. A file named by both the profile and the clone record therefore
// counts once.
std::vector<std::string> covered_files(const voice_core::VoiceProfile& profile, const std::optional<CloneInfo>& clone) {
  std::vector<std::string> names{"profile.json"};
  if (const auto* cloned = std::get_if<voice_core::ClonedSource>(&profile.source)) {
    names.push_back(cloned->reference_wav);
    for (const auto& [lang, file] : cloned->state_files) names.push_back(file);
  }
  if (clone) {
    names.emplace_back("clone.json");
    std::ranges::copy(clone_file_names(*clone), std::back_inserter(names));
  }
  std::ranges::sort(names);
  names.erase(std::ranges::unique(names).begin(), names.end());
  return names;
}

std::expected<std::vector<std::string>, voice_core::VoiceError> attested_files(const std::filesystem::path& folder,
                                                                               const voice_core::VoiceProfile& profile) {
  auto clone = read_clone_info(folder);
  if (!clone) return std::unexpected(clone.error());
  return covered_files(profile, *clone);
}

// The text is an array of the number 1, the capture and an object of name to digest. The map fixes
// the order of the names; changing the layout would make every stored MAC fail.
std::string attestation_message(const Capture& capture, const std::map<std::string, std::string>& files) {
  json::OrderedValue message = json::OrderedValue::array();
  message.push_back(1);
  message.push_back(capture_value(capture));
  json::OrderedValue signed_files = json::OrderedValue::object();
  for (const auto& [name, digest] : files) signed_files[name] = digest;
  message.push_back(std::move(signed_files));
  return json::to_text(message);
}

voice_core::VoiceError emit_profile_unverified(std::string_view why) {
  kLog.warn("voice.runtime.profile_unverified", {{"why", why}});
  return unverified_silently();
}

std::expected<Capture, voice_core::VoiceError> verify_attestation(const VoiceStore& store,
                                                                  const voice_core::VoiceProfile& profile) {
  auto folder = profile_dir(store.voices_dir, profile.id);
  if (!folder) return std::unexpected(folder.error());
  auto expected_files = attested_files(*folder, profile);
  if (!expected_files) return std::unexpected(unverified_silently());
  auto key = installation_key(*store.key);
  if (!key) return std::unexpected(key.error());

  // The outer result tells a read failure from success and the inner optional tells a missing
  // file, hence the two tests with different reasons.
  auto text = read_file_if_exists(*folder / "attestation.json");
  if (text && !*text) return std::unexpected(emit_profile_unverified("sin firma"));
  if (!text) return std::unexpected(emit_profile_unverified("firma ilegible"));
  auto record = parse_attestation(**text);
  if (!record) return std::unexpected(emit_profile_unverified("firma ilegible"));
  if (record->v != 1) return std::unexpected(emit_profile_unverified("versión de firma desconocida"));

  // Nothing in the record counts as proven until this MAC matches, so names and digests are used
  // for file access only afterwards.
  const Key32 computed = hmac_sha256(*key, attestation_message(record->capture, record->files));
  const auto recorded = parse_hex32(record->mac);
  if (!recorded) return std::unexpected(emit_profile_unverified("mac mal formado"));
  if (!macs_equal(computed, *recorded)) return std::unexpected(emit_profile_unverified("mac distinto"));

  const auto signed_names = std::views::keys(record->files);
  // Equality is required both ways: an extra signed file fails just as a missing one does.
  if (!std::ranges::equal(signed_names, *expected_files)) {
    return std::unexpected(emit_profile_unverified("archivos firmados distintos de los del perfil"));
  }
  for (const auto& [name, digest] : record->files) {
    if (!is_safe_file_name(name)) return std::unexpected(emit_profile_unverified("nombre de archivo no apto"));
    auto actual = sha256_file(*folder / name);
    // Digests are compared as text and sha256_file writes lowercase, so a digest recorded in
    // uppercase does not match.
    if (!actual || !macs_equal(*actual, digest)) {
      return std::unexpected(emit_profile_unverified("archivo cambiado o ausente"));
    }
  }
  // A valid signature is not enough here: a capture that came from a file is still refused, with
  // its own log event.
  if (std::holds_alternative<FileCapture>(record->capture)) {
    kLog.warn("voice.runtime.profile_from_file", {{"id", profile.id}});
    return std::unexpected(unverified_silently());
  }
  return record->capture;
}

}  // namespace qv::voice_runtime
