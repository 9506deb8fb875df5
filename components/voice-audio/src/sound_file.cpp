// qv/voice_audio/sound_file.cpp - checking sound file paths and decoding them with libsndfile.
#include "qv/voice_audio/sound_file.hpp"

#include <sndfile.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>

namespace qv::voice_audio {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

// Checks sound files and decodes them to mono float samples. resolve_sound_path turns an absolute
// path into a canonical one, reads its metadata and lets check_sound_file judge type and size.
// decode_sound works on bytes already in memory: detect picks the container from the leading
// bytes, then decode reads them block by block through libsndfile's virtual I/O, watching the
// length limit and the cancel flag. read_wav is a separate way in that opens a file directly and
// can stop after a number of frames. Both decoders share mix_down and this block size.
constexpr sf_count_t kBlockFrames = 8192;
constexpr std::uint32_t kMaxRateHz = 384000;

SoundError sound_error(Code code, std::string detail, std::optional<std::string> reason = std::nullopt) {
  return SoundError{VoiceError(code, std::move(detail)), std::move(reason)};
}

enum class Container : std::uint8_t { Wav, Ogg, Mp3 };

bool starts_with(std::span<const std::byte> bytes, std::size_t offset, std::string_view text) {
  // The length is checked first, so short input gives false instead of a read past its end.
  if (bytes.size() < offset + text.size()) return false;
  return std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

std::optional<Container> detect(std::span<const std::byte> bytes) {
  if (bytes.size() >= 12 && starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WAVE")) return Container::Wav;
  if (starts_with(bytes, 0, "OggS")) return Container::Ogg;
  if (starts_with(bytes, 0, "ID3")) return Container::Mp3;
  if (bytes.size() >= 2) {
    const auto first = static_cast<unsigned>(bytes[0]);
    const auto second = static_cast<unsigned>(bytes[1]);
    // An MP3 without an ID3 tag starts at a frame header: eleven set sync bits, then version and
    // layer bits. The masks require Layer III and refuse the reserved version. FF FB passes; FF
    // F1, as AAC streams can begin, fails on the layer bits.
    if (first == 0xFF && (second & 0xE0) == 0xE0 && (second & 0x06) == 0x02 && (second & 0x18) != 0x08) {
      return Container::Mp3;
    }
  }
  return std::nullopt;
}

// libsndfile's virtual I/O over bytes in memory.
struct MemoryFile {
  // Only a view: the caller's bytes must outlive the SNDFILE that reads them.
  std::span<const std::byte> bytes;
  sf_count_t position = 0;
};

sf_count_t vio_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t vio_seek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(file->bytes.size());
  sf_count_t target = offset;
  if (whence == SEEK_CUR) target = file->position + offset;
  if (whence == SEEK_END) target = size + offset;
  // Keeping the position between 0 and the size means vio_read can subtract it from the size
  // without going negative.
  file->position = std::clamp<sf_count_t>(target, 0, size);
  return file->position;
}

sf_count_t vio_read(void* out, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(file->bytes.size());
  // Near the end the read is short: at position 8 of 10 bytes, a request for 4 returns 2, and the
  // next returns 0.
  const sf_count_t n = std::clamp<sf_count_t>(size - file->position, 0, count);
  std::memcpy(out, file->bytes.data() + file->position, static_cast<std::size_t>(n));
  file->position += n;
  return n;
}

sf_count_t vio_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t vio_tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

struct SndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

bool too_long(std::uint64_t frames, std::uint32_t rate) {
  // Multiplying both sides avoids a rounding division, so a sound of exactly kMaxSoundMs still
  // passes and one frame more does not.
  return frames * 1000 > static_cast<std::uint64_t>(rate) * kMaxSoundMs;
}

SoundError too_long_error() {
  return sound_error(Code::SoundTooLarge, fmt::format("más de {} ms de audio", kMaxSoundMs), "audio_too_long");
}

SoundError bad_rate(int rate) {
  return sound_error(Code::SoundUnsupported, fmt::format("frecuencia {} Hz", rate), "codec");
}

// Appends the block mixed down to one channel; an incomplete trailing frame is dropped.
void mix_down(std::span<const float> block, std::size_t channels, std::vector<float>& out) {
  if (channels == 1) {
    out.insert(out.end(), block.begin(), block.end());
    return;
  }
  // Averaging instead of summing keeps the mix within the range of the inputs: 0.5 and -0.25 give
  // 0.125.
  const float scale = 1.0F / static_cast<float>(channels);
  for (std::size_t frame = 0; (frame + 1) * channels <= block.size(); ++frame) {
    float sum = 0.0F;
    for (std::size_t c = 0; c < channels; ++c) sum += block[frame * channels + c];
    out.push_back(sum * scale);
  }
}

// Serves failures on opening and on reading. An unsupported encoding gets the "codec" reason in
// any container, but an unrecognised format gets it only outside WAV, where detect has already
// seen the RIFF and WAVE marks.
SoundError open_error(Container container, int code, const char* text) {
  const std::string message = text != nullptr ? text : "error";
  if (container == Container::Wav) {
    if (code == SF_ERR_UNSUPPORTED_ENCODING) {
      return sound_error(Code::SoundUnsupported, "wav con un formato de muestra no soportado", "codec");
    }
    return sound_error(Code::SoundDecode, "wav: " + message);
  }
  if (code == SF_ERR_UNSUPPORTED_ENCODING || code == SF_ERR_UNRECOGNISED_FORMAT) {
    return sound_error(Code::SoundUnsupported, message, "codec");
  }
  if (code == SF_ERR_MALFORMED_FILE) return sound_error(Code::SoundDecode, "malformed stream: " + message);
  return sound_error(Code::SoundDecode, message);
}

std::expected<DecodedSound, SoundError> decode(std::span<const std::byte> bytes, Container container,
                                               const std::atomic<bool>& cancel) {
  MemoryFile memory{bytes};
  SF_VIRTUAL_IO io{vio_length, vio_seek, vio_read, vio_write, vio_tell};
  SF_INFO info{};
  // The handle keeps pointers to memory, so it is declared after it and closes before memory goes
  // away.
  SndFilePtr file(sf_open_virtual(&io, SFM_READ, &info, &memory));
  // Without a handle, libsndfile reports the failed open through its error calls on a null
  // pointer.
  if (!file) return std::unexpected(open_error(container, sf_error(nullptr), sf_strerror(nullptr)));
  if (info.channels < 1) return std::unexpected(sound_error(Code::SoundUnsupported, "sin pista de audio", "codec"));
  // The test for values below 1 comes first, so the unsigned cast sees only positive rates.
  if (info.samplerate < 1 || static_cast<std::uint32_t>(info.samplerate) > kMaxRateHz) {
    return std::unexpected(bad_rate(info.samplerate));
  }
  const auto rate = static_cast<std::uint32_t>(info.samplerate);
  const auto channels = static_cast<std::size_t>(info.channels);
  // Some streams do not state their length. For those the limit is enforced only by the check
  // inside the loop; a known length is refused before any decoding.
  const bool frames_known = info.frames > 0 && info.frames != SF_COUNT_MAX;
  if (frames_known && too_long(static_cast<std::uint64_t>(info.frames), rate)) {
    return std::unexpected(too_long_error());
  }
  sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * channels);
  DecodedSound out{{}, rate};
  while (true) {
    // Checked once per block, so at 48000 Hz a cancel is noticed after at most about 171 ms worth
    // of audio has been decoded.
    if (cancel.load(std::memory_order_acquire)) return std::unexpected(sound_error(Code::Cancelled, {}));
    const sf_count_t frames = sf_readf_float(file.get(), block.data(), kBlockFrames);
    if (frames <= 0) break;
    mix_down(std::span<const float>(block.data(), static_cast<std::size_t>(frames) * channels), channels,
             out.samples);
    // After mixing there is one sample per frame, so the sample count is the frame count. Checking
    // after each block lets the output pass the limit by less than one block, whatever length the
    // header gave.
    if (too_long(out.samples.size(), rate)) return std::unexpected(too_long_error());
  }
  const int status = sf_error(file.get());
  // A read error counts only when nothing was decoded; a stream that breaks off midway yields the
  // samples up to that point.
  if (status != SF_ERR_NO_ERROR && out.samples.empty()) {
    return std::unexpected(open_error(container, status, sf_strerror(file.get())));
  }
  if (out.samples.empty()) {
    return std::unexpected(sound_error(Code::SoundDecode, "el archivo no tiene audio", "empty"));
  }
  return out;
}

}  // namespace

std::expected<SoundFile, SoundError> resolve_sound_path(std::string_view path) {
  if (path.empty() || path.front() != '/') {
    return std::unexpected(sound_error(Code::InvalidInput, "ruta relativa: " + std::string(path), "relative_path"));
  }
  std::error_code error;
  // Resolves symbolic links and fails if the target does not exist, so the later checks and the
  // returned path concern the real file.
  const auto canonical = std::filesystem::canonical(std::filesystem::path(path), error);
  if (error) return std::unexpected(sound_io_error(path, error));
  const auto status = std::filesystem::status(canonical, error);
  if (error) return std::unexpected(sound_io_error(canonical.string(), error));
  std::uint64_t size = 0;
  // The size is asked only of regular files. A directory goes on with size 0, and check_sound_file
  // refuses it as "not_a_file" instead of an I/O error being reported here.
  if (std::filesystem::is_regular_file(status)) {
    size = std::filesystem::file_size(canonical, error);
    if (error) return std::unexpected(sound_io_error(canonical.string(), error));
  }
  const auto modified = std::filesystem::last_write_time(canonical, error);
  if (error) return std::unexpected(sound_io_error(canonical.string(), error));
  return check_sound_file(canonical.string(), status, size, modified);
}

// Judges metadata the caller has already gathered and does not touch the disk itself.
std::expected<SoundFile, SoundError> check_sound_file(std::string_view path,
                                                      const std::filesystem::file_status& status,
                                                      std::uint64_t size,
                                                      std::filesystem::file_time_type modified) {
  if (!std::filesystem::is_regular_file(status)) {
    return std::unexpected(sound_error(Code::SoundNotFound, std::string(path), "not_a_file"));
  }
  if (size > kMaxSoundFileBytes) {
    return std::unexpected(sound_error(Code::SoundTooLarge, fmt::format("{} bytes (tope {})", size, kMaxSoundFileBytes),
                                       "file_too_large"));
  }
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::file_clock::to_sys(modified).time_since_epoch());
  SoundFile file{std::string(path), size, 0};
  // A time at or before the epoch leaves modified_ns at 0, since a negative count would wrap in
  // the unsigned type.
  if (since_epoch.count() > 0) file.modified_ns = static_cast<Uint128>(since_epoch.count());
  return file;
}

SoundError sound_io_error(std::string_view path, const std::error_code& error) {
  // The second case is a path that runs through a plain file as if it were a directory; callers
  // see both as not found.
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
    return sound_error(Code::SoundNotFound, std::string(path), "not_found");
  }
  return sound_error(Code::Io, fmt::format("{}: {}", path, error.message()));
}

std::expected<DecodedSound, SoundError> decode_sound(std::span<const std::byte> bytes,
                                                     const std::atomic<bool>& cancel) {
  if (bytes.empty()) return std::unexpected(sound_error(Code::SoundUnsupported, "archivo vacío", "empty"));
  const auto container = detect(bytes);
  if (!container) {
    return std::unexpected(sound_error(Code::SoundUnsupported, "no es wav, mp3 ni ogg", "unknown_format"));
  }
  return decode(bytes, *container, cancel);
}

std::expected<DecodedSound, VoiceError> read_wav(const std::filesystem::path& path,
                                                 std::optional<std::uint64_t> max_frames) {
  SF_INFO info{};
  SndFilePtr file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) {
    std::error_code error;
    // libsndfile's message does not single out a missing file, so existence is asked separately to
    // give that case its own I/O error.
    if (!std::filesystem::exists(path, error)) {
      return std::unexpected(VoiceError::from_io(std::make_error_code(std::errc::no_such_file_or_directory)));
    }
    return std::unexpected(VoiceError(Code::InvalidInput, std::string("wav: ") + sf_strerror(nullptr)));
  }
  if (info.channels < 1 || info.samplerate < 1) {
    return std::unexpected(VoiceError(Code::InvalidInput, "wav: formato inválido"));
  }
  sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * channels);
  DecodedSound out{{}, static_cast<std::uint32_t>(info.samplerate)};
  // Without a limit this is the largest 64-bit value, so the file's end stops the loop. A limit of
  // 10000 reads 8192 frames, then 1808; a limit of 0 returns an empty sound.
  std::uint64_t left = max_frames.value_or(~std::uint64_t{0});
  while (left > 0) {
    const auto want = static_cast<sf_count_t>(std::min<std::uint64_t>(left, kBlockFrames));
    const sf_count_t frames = sf_readf_float(file.get(), block.data(), want);
    if (frames <= 0) break;
    left -= static_cast<std::uint64_t>(frames);
    mix_down(std::span<const float>(block.data(), static_cast<std::size_t>(frames) * channels), channels,
             out.samples);
  }
  // Unlike decode, a read error here fails the call even when samples were already read.
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    return std::unexpected(VoiceError(Code::InvalidInput, std::string("wav: ") + sf_strerror(file.get())));
  }
  return out;
}

}  // namespace qv::voice_audio
