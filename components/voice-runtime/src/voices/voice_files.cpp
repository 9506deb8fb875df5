// qv/voice_runtime/voices/voice_files.cpp - the signed rewrite of a voice folder and its healing.
#include "qv/voice_runtime/voices/voice_files.hpp"

#include "qv/voice_runtime/attest/attestation.hpp"
#include "qv/voice_runtime/attest/install_key.hpp"
#include "qv/voice_runtime/json_file.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace qv::voice_runtime {
namespace {

using voice_core::VoiceError;

// Replaces the records of a voice folder as one signed set and completes a replacement that was
// cut short. write_set hashes the files the attestation covers, signs the digests with the
// installation key, writes each new record to a temporary file and only then renames them into
// place. The attestation is written and renamed last, so its temporary file marks a set whose
// renames are still pending. finish_interrupted_write looks for that mark and finishes the renames
// once the signature and digests agree.
struct NewFile {
  std::string name;
  std::string bytes;
};

// The records a rewrite may replace, in their rename order; the attestation comes last.
constexpr std::string_view kRecordNames[] = {"clone.json", "profile.json", "attestation.json"};

std::expected<void, VoiceError> write_set(const VoiceStore& store, const voice_core::VoiceProfile& profile,
                                          const std::optional<CloneInfo>& new_clone, const Capture& capture) {
  if (auto valid = profile.validate(); !valid) return valid;
  auto folder = profile_dir(store.voices_dir, profile.id);
  if (!folder) return std::unexpected(folder.error());
  std::optional<CloneInfo> clone = new_clone;
  std::vector<NewFile> files;
  if (new_clone) {
    if (auto names = check_clone_file_names(*new_clone); !names) return names;
    files.push_back({"clone.json", clone_info_text(*new_clone)});
  } else {
    auto existing = read_clone_info(*folder);
    if (!existing) return std::unexpected(existing.error());
    // A profile-only write still needs the existing clone record, because covered_files uses it to
    // decide which files the new attestation must list.
    clone = std::move(*existing);
  }
  files.push_back({"profile.json", voice_profile_text(profile)});

  Attestation attestation{.v = 1, .capture = capture, .files = {}, .mac = {}};
  for (const auto& name : covered_files(profile, clone)) {
    if (!is_safe_file_name(name)) return std::unexpected(VoiceError(voice_core::Code::InvalidInput, "archivo no apto: " + name));
    const auto fresh = std::ranges::find(files, name, &NewFile::name);
    if (fresh != files.end()) {
      // Records replaced by this write are hashed from memory, since the folder still holds their
      // old bytes. Other covered files are hashed from disk.
      attestation.files[name] = sha256_hex(fresh->bytes);
      continue;
    }
    auto digest = sha256_file(*folder / name);
    if (!digest) return std::unexpected(digest.error());
    attestation.files[name] = std::move(*digest);
  }
  auto key = installation_key(*store.key);
  if (!key) return std::unexpected(key.error());
  // The mac covers the capture and the whole digest map, so it can only be computed after the loop
  // has filled in the last digest.
  attestation.mac = to_hex(hmac_sha256(*key, attestation_message(attestation.capture, attestation.files)));
  files.push_back({"attestation.json", attestation_text(attestation)});

  // Everything that can be refused by validation, hashing or the key has been checked by now, so
  // those failures leave the folder as it was.
  if (auto made = ensure_private_folder(*folder); !made) return made;
  for (const auto& file : files) {
    if (auto written = write_temp_file(temp_path_for(*folder / file.name), file.bytes); !written) {
      // No rename has happened yet, so dropping the temporaries leaves the old set in force.
      for (const auto& other : files) std::filesystem::remove(temp_path_for(*folder / other.name));
      return written;
    }
  }
  for (const auto& file : files) {
    if (auto renamed = rename_into_place(temp_path_for(*folder / file.name), *folder / file.name); !renamed) {
      // The remaining temporaries stay on purpose here: some records may already be new, and
      // finish_interrupted_write can complete the set from them.
      return renamed;
    }
  }
  return {};
}

// The bytes a file will have once the pending renames are done.
std::optional<std::string> pending_digest(const std::filesystem::path& folder, const std::string& name) {
  const bool is_record = std::ranges::find(kRecordNames, name) != std::end(kRecordNames);
  const auto temp = temp_path_for(folder / name);
  std::error_code error;
  // After a stop between renames, clone.json may be in place with no temporary while profile.json
  // still has one. The first is then hashed in the folder and the second from its temporary, which
  // together give the final set.
  auto digest = sha256_file(is_record && std::filesystem::exists(temp, error) ? temp : folder / name);
  if (!digest) return std::nullopt;
  return *digest;
}

}  // namespace

std::expected<void, VoiceError> write_voice_profile(const VoiceStore& store, const voice_core::VoiceProfile& profile,
                                                    const Capture& capture) {
  return write_set(store, profile, std::nullopt, capture);
}

std::expected<void, VoiceError> write_clone_info(const VoiceStore& store, const voice_core::VoiceProfile& profile,
                                                 const CloneInfo& info, const Capture& capture) {
  return write_set(store, profile, info, capture);
}

void finish_interrupted_write(const VoiceStore& store, const std::filesystem::path& folder) {
  const auto attestation_temp = temp_path_for(folder / "attestation.json");
  std::error_code error;
  // The usual case leaves here without taking the lock.
  if (!std::filesystem::exists(attestation_temp, error)) return;
  (void)store.profiles_write_lock->with([&](std::monostate&) {
    auto text = read_file_if_exists(attestation_temp);
    // Another thread may have completed the renames while this one waited for the lock.
    if (!text || !*text) return;
    auto record = parse_attestation(**text);
    if (!record) return;
    auto key = installation_key(*store.key);
    if (!key) return;
    const auto recorded = parse_hex32(record->mac);
    // The signature is checked before the file names and digests in the record are used. A
    // half-written or foreign attestation ends here with nothing renamed.
    if (!recorded || !macs_equal(hmac_sha256(*key, attestation_message(record->capture, record->files)), *recorded)) {
      return;
    }
    for (const auto& [name, digest] : record->files) {
      if (!is_safe_file_name(name)) return;
      const auto actual = pending_digest(folder, name);
      // One file that is unreadable or differs from its signed digest stops the whole completion,
      // because renaming the rest would produce a set that cannot pass verification.
      if (!actual || !macs_equal(*actual, digest)) return;
    }
    for (const std::string_view name : kRecordNames) {
      const auto temp = temp_path_for(folder / name);
      // The attestation cannot list itself, so it is named apart. A leftover temporary of a record
      // it does not list is not moved.
      const bool signed_here = name == "attestation.json" || record->files.contains(std::string(name));
      // A failed rename returns before the attestation's turn, so its temporary remains and a
      // later call can try again.
      if (signed_here && std::filesystem::exists(temp, error) && !rename_into_place(temp, folder / name)) return;
    }
  });
}

}  // namespace qv::voice_runtime
