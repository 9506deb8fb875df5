// qv/voice_runtime/attest/attestation.hpp - the consent attestation of a cloned voice.
//
// "attestation.json" signs, with the installation key, how the reference audio was captured and
// the SHA-256 of every covered file: "profile.json", the reference recording, the state files,
// and "clone.json" with every file it names. Before a cloned voice is used the signature and
// every covered file are checked, and a voice whose audio came from a file is refused. A refusal
// reaches the caller only as ConsentRejected "VOICE_CONSENT_PROFILE_UNVERIFIED"; the reason
// goes to the log ("voice.runtime.profile_unverified", `why`).
// Lives on: any thread (reads files; the key cell has its own lock).
// Errors: qv::voice_core::VoiceError (ConsentRejected, InvalidInput, Io).
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_core/voice_profile.hpp"
#include "qv/voice_runtime/attest/digest.hpp"
#include "qv/voice_runtime/voices/clone_info.hpp"
#include "qv/voice_runtime/voices/records.hpp"
#include "qv/voice_runtime/voices/voice_store.hpp"

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::voice_runtime {

inline constexpr std::string_view kProfileUnverified = "VOICE_CONSENT_PROFILE_UNVERIFIED";

// False for "", ".", "..", and any name holding '/', '\\' or "..".
[[nodiscard]] bool is_safe_file_name(std::string_view name);

// The covered names, sorted and without repeats, for a profile and the voice's cloning record.
[[nodiscard]] std::vector<std::string> covered_files(const voice_core::VoiceProfile& profile,
                                                     const std::optional<CloneInfo>& clone);
// As covered_files with the folder's own "clone.json"; a bad clone.json fails.
[[nodiscard]] std::expected<std::vector<std::string>, voice_core::VoiceError> attested_files(
    const std::filesystem::path& voice_folder, const voice_core::VoiceProfile& profile);

// [1,{"kind":...},{files}] as compact JSON.
[[nodiscard]] std::string attestation_message(const Capture& capture, const std::map<std::string, std::string>& files);

// Logs the reason and gives ConsentRejected [VOICE_CONSENT_PROFILE_UNVERIFIED].
[[nodiscard]] voice_core::VoiceError emit_profile_unverified(std::string_view why);

// The capture of a voice whose attestation and covered files check out.
[[nodiscard]] std::expected<Capture, voice_core::VoiceError> verify_attestation(const VoiceStore& store,
                                                                                const voice_core::VoiceProfile& profile);

}  // namespace qv::voice_runtime
