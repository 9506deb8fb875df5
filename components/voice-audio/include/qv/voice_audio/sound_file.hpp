// qv/voice_audio/sound_file.hpp - sound files that actions play, and WAV reference recordings.
//
// A sound file is checked (absolute path, regular file, at most 20 MiB) and decoded into mono
// 32-bit floats at its own rate (WAV, MP3 or Ogg Vorbis; at most 30 s of audio), through
// libsndfile reading the bytes in memory. Failures the UI tells apart carry a reason code
// ("relative_path", "not_found", "not_a_file", "file_too_large", "empty", "unknown_format",
// "codec", "audio_too_long").
// Lives on: the caller's thread; a cancel flag set from another thread stops a decode between
// blocks.
// Errors: SoundError (a VoiceError with its reason code), qv::voice_core::VoiceError (read_wav).
#pragma once

#include "qv/voice_core/error.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qv::voice_audio {

inline constexpr std::uint64_t kMaxSoundFileBytes = 20971520;
inline constexpr std::uint64_t kMaxSoundMs = 30000;

__extension__ using Uint128 = unsigned __int128;

struct SoundFile {
  std::string path;  // canonical and absolute
  std::uint64_t size = 0;
  Uint128 modified_ns = 0;  // since the Unix epoch; 0 before it
};

struct SoundError {
  voice_core::VoiceError error;
  std::optional<std::string> code;
};

struct DecodedSound {
  std::vector<float> samples;  // mono
  std::uint32_t rate = 0;
};

// Checks an absolute path: canonical form, metadata, then check_sound_file.
[[nodiscard]] std::expected<SoundFile, SoundError> resolve_sound_path(std::string_view path);
// A regular file of at most 20 MiB, with the caller's metadata.
[[nodiscard]] std::expected<SoundFile, SoundError> check_sound_file(std::string_view path,
                                                                   const std::filesystem::file_status& status,
                                                                   std::uint64_t size,
                                                                   std::filesystem::file_time_type modified);
// A file-system error on `path`: "not found" and "not a directory" are SoundNotFound "not_found".
[[nodiscard]] SoundError sound_io_error(std::string_view path, const std::error_code& error);

// Decodes WAV, MP3 or Ogg Vorbis bytes into mono samples; `cancel` is checked between blocks.
[[nodiscard]] std::expected<DecodedSound, SoundError> decode_sound(std::span<const std::byte> bytes,
                                                                  const std::atomic<bool>& cancel);

// A WAV reference recording as mono samples and its rate. At most `max_frames` frames are read
// (the rest of a longer file is never decoded); none means the whole file.
[[nodiscard]] std::expected<DecodedSound, voice_core::VoiceError> read_wav(
    const std::filesystem::path& path, std::optional<std::uint64_t> max_frames = std::nullopt);

}  // namespace qv::voice_audio
