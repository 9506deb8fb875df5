// qv/voice_runtime/voices/records.hpp - the JSON forms of "profile.json" and "attestation.json".
//
// `VoiceProfile` (voice-core's record) is read with its `source` tagged by `type` and its consent
// required for a cloned source; `Capture` is tagged by `kind` ("mic" with its `device`, or "file").
// Tags may stand anywhere when read and are written first. Unknown keys are ignored, a repeated
// key fails, `state_files` is written in language order and `files` in byte order of the names.
// Lives on: any thread (pure functions).
// Errors: qv::json::ReadError.
#pragma once

#include "qv/json/error.hpp"
#include "qv/json/value.hpp"
#include "qv/voice_core/voice_profile.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace qv::voice_runtime {

struct MicCapture {
  std::string device;
  friend bool operator==(const MicCapture&, const MicCapture&) = default;
};
struct FileCapture {
  friend bool operator==(const FileCapture&, const FileCapture&) = default;
};
using Capture = std::variant<MicCapture, FileCapture>;

struct Attestation {
  std::uint32_t v = 1;
  Capture capture;
  std::map<std::string, std::string> files;  // name -> lower-case hex SHA-256, byte order
  std::string mac;
  friend bool operator==(const Attestation&, const Attestation&) = default;
};

[[nodiscard]] std::expected<voice_core::VoiceProfile, json::ReadError> parse_voice_profile(std::string_view text);
[[nodiscard]] std::string voice_profile_text(const voice_core::VoiceProfile& profile);
// The record as `voice_profile_text` writes it, as a value.
[[nodiscard]] json::OrderedValue voice_profile_value(const voice_core::VoiceProfile& profile);

[[nodiscard]] json::OrderedValue capture_value(const Capture& capture);
[[nodiscard]] std::expected<Attestation, json::ReadError> parse_attestation(std::string_view text);
[[nodiscard]] std::string attestation_text(const Attestation& attestation);

}  // namespace qv::voice_runtime
