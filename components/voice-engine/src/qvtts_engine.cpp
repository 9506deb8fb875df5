// qv/voice_engine/qvtts_engine.cpp - loading the engine, named voices and synthesis.
#include "qv/log/log.hpp"
#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"
#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_engine/qvtts_engine.hpp"
#include "qv/voice_native_sys/qvtts.h"
#include "qv/voice_native_sys/qvtts.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <fstream>
#include <limits>
#include <system_error>
#include <vector>

namespace qv::voice_engine {
namespace {

using voice_core::Code;
using voice_core::DeviceSpec;
using voice_core::VoiceError;
using Clock = std::chrono::steady_clock;

// Wraps the native speech engine: load checks the files and the device, opens a context and hands
// it to a QvttsEngine, which frees it. A voice comes from a name, reference audio or a saved state
// and becomes a shared QvttsVoice; named ones are also cached under voices_mutex_. synthesize
// resolves a VoiceRef to such a voice and streams audio through on_audio, which passes chunks to
// the caller's sink and notes the outcome in a RunRecord. When a native call fails, last_error is
// read before another native call is made.
constexpr log::Target kLog{"voice_engine::qvtts"};
// Counted in Unicode scalars, not bytes: 2000 letters "ñ" take 4000 bytes of UTF-8 and still fit.
constexpr std::size_t kMaxTextScalars = 2000;
constexpr std::uint64_t kMinReferenceMs = 2000;
constexpr std::uint32_t kMaxReferenceSeconds = 30;

std::unexpected<VoiceError> fail(Code code, std::string text = {}) {
  return std::unexpected(VoiceError(code, std::move(text)));
}

// Rounds towards zero, so 1.9 ms gives 1.
std::uint64_t whole_ms(Clock::duration d) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// The engine's last error, trimmed; "error desconocido" when there is none.
std::string last_error() {
  const char* raw = qvt_last_error();
  std::string text = raw == nullptr ? std::string() : text::to_utf8_lossy(raw);
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return "error desconocido";
  // The length runs from the start of text to the end of the trimmed view, so trailing blanks go
  // and leading ones stay. The result is a copy that no longer depends on the engine's buffer.
  return std::string(text.data(), trimmed.data() + trimmed.size() - text.data());
}

// The shortest text that reads back as the same float ("0.49", "NaN").
std::string float_text(float value) {
  // NaN gets a fixed spelling here; infinities go through to_chars and read "inf" or "-inf".
  if (std::isnan(value)) return "NaN";
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// The engine takes C strings, which would end silently at an embedded NUL, so callers refuse such
// text first.
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// A path as NUL-terminated UTF-8 for the engine.
std::expected<std::string, VoiceError> native_path(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (!text::is_valid_utf8(bytes)) return fail(Code::InvalidInput, "ruta no UTF-8: " + text::to_utf8_lossy(bytes));
  if (has_nul(bytes)) return fail(Code::InvalidInput, "texto con NUL");
  return bytes;
}

// The error_code overload keeps this from throwing: a missing file, a folder or an unreadable
// parent folder all give false.
bool is_model_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// What the chunk callback records while one synthesis runs.
struct RunRecord {
  Clock::time_point start;
  std::optional<std::uint64_t> first_chunk_ms;
  std::uint64_t delivered = 0;
  bool stopped = false;
  std::exception_ptr failure;
  // Borrowed from the caller of synthesize; valid only while that call runs.
  const ChunkSink* sink = nullptr;
};

// Returning false asks the engine to stop. No exception may cross the C frames of the engine, so
// one thrown by the sink is kept in the record and synthesize throws it again once the native call
// is over.
bool on_audio(const float* samples, std::uint64_t count, void* user_data) {
  auto& run = *static_cast<RunRecord*>(user_data);
  // If the engine calls again after a stop or a failure, the sink must not see more audio.
  if (run.failure || run.stopped) return false;
  // Empty chunks are skipped before the clock is read, so first_chunk_ms marks the first real
  // audio.
  if (samples == nullptr || count == 0) return true;
  if (!run.first_chunk_ms) run.first_chunk_ms = whole_ms(Clock::now() - run.start);
  run.delivered += count;
  try {
    if (!(*run.sink)(std::span<const float>(samples, count))) {
      run.stopped = true;
      return false;
    }
    return true;
  } catch (...) {
    run.failure = std::current_exception();
    return false;
  }
}

// The seed handed to the engine: -1 (all bits) asks for a random one, so a given seed whose low
// 32 bits are all ones is passed as 0xFFFFFFFE instead.
std::int32_t engine_seed(const std::optional<std::uint64_t>& seed) {
  if (!seed) return -1;
  // Only the low 32 bits count: seeds 7 and 0x100000007 both become 7, while 0x1FFFFFFFF has all
  // low bits set and becomes 0xFFFFFFFE, which is -2.
  std::uint32_t low = static_cast<std::uint32_t>(*seed);
  if (low == 0xFFFFFFFFU) low = 0xFFFFFFFEU;
  return static_cast<std::int32_t>(low);
}

}  // namespace

QvttsVoice::~QvttsVoice() { qvt_voice_free(voice_); }

QvttsEngine::QvttsEngine(qvt_context* ctx, DeviceSpec device, std::uint32_t sample_rate, voice_core::Lang lang,
                         std::optional<std::string> voices_path)
    : ctx_(ctx), device_(device), sample_rate_(sample_rate), lang_(lang), voices_path_(std::move(voices_path)) {}

QvttsEngine::~QvttsEngine() {
  // Members are destroyed after this body, which would be after the context is gone. Clearing the
  // cache first lets voices held only by it be freed while the context still exists.
  voices_.clear();
  qvt_free(ctx_);
}

// The cheap checks come before the engine is opened, so a wrong path or device fails without
// loading a model. The device stored, logged and reported by info is the resolved one, not the one
// requested.
std::expected<std::shared_ptr<QvttsEngine>, VoiceError> QvttsEngine::load(const QvttsLoadRequest& request) {
  install_log_bridges();
  if (!is_model_file(request.model_path)) return fail(Code::ModelMissing, request.model_path.string());
  if (request.voices_path && !is_model_file(*request.voices_path)) {
    return fail(Code::ModelMissing, request.voices_path->string());
  }
  const auto device = resolve_device(request.device, list_compute_devices());
  if (!device) return std::unexpected(device.error());
  const auto model = native_path(request.model_path);
  if (!model) return std::unexpected(model.error());
  const std::string device_name = backend_device_name(*device);
  std::optional<std::string> voices;
  if (request.voices_path) {
    auto checked = native_path(*request.voices_path);
    if (!checked) return std::unexpected(checked.error());
    voices = std::move(*checked);
  }
  const auto started = Clock::now();
  qvt_init_params params;
  qvt_init_default_params(&params);
  // The parameters only borrow these pointers; model and device_name are locals that outlive the
  // open call below.
  params.model_path = model->c_str();
  params.device = device_name.c_str();
  params.flash_attn = request.flash_attn;
  params.n_threads = request.n_threads;
  auto ctx = voice_native_sys::qvt_open(params);
  if (!ctx) return fail(Code::EngineInit, "qvt_init (" + to_string(*device) + "): " + last_error());
  const std::int32_t rate = qvt_sample_rate(ctx->get());
  // At least 1, because synthesize divides by the sample rate.
  const auto sample_rate = static_cast<std::uint32_t>(std::max<std::int32_t>(rate, 1));
  kLog.info("voice.engine.qvtts.loaded", {{"lang", voice_core::lang_code(request.lang)},
                                          {"device", to_string(*device)},
                                          {"load_ms", whole_ms(Clock::now() - started)}});
  return std::shared_ptr<QvttsEngine>(
      new QvttsEngine(ctx->release(), *device, sample_rate, request.lang, std::move(voices)));
}

EngineInfo QvttsEngine::info() const { return {"qvtts", device_, sample_rate_, lang_}; }

// The lock is held during the native load, so two threads asking for the same new name load it
// once and share the result. A failed load is not cached and the next call tries again.
std::expected<VoiceHandle, VoiceError> QvttsEngine::voice_named(std::string_view name) {
  // Checked before the cache, so a withheld name is refused whatever has been loaded.
  if (voice_core::is_withheld_voice(name)) return fail(Code::InvalidInput, "voz no permitida: " + std::string(name));
  const std::lock_guard lock(voices_mutex_);
  if (const auto cached = voices_.find(name); cached != voices_.end()) return cached->second;
  if (!voices_path_) return fail(Code::ModelMissing, "voices.gguf");
  if (has_nul(name)) return fail(Code::InvalidInput, "texto con NUL");
  // A string_view need not end in NUL, so the native call gets its own copy of the name.
  const std::string key(name);
  qvt_voice* native = qvt_voice_named(ctx_, voices_path_->c_str(), key.c_str());
  if (native == nullptr) return fail(Code::InvalidInput, "voz " + key + ": " + last_error());
  auto voice = std::make_shared<const QvttsVoice>(key, native);
  // The cache keeps its own reference: a named voice lives at least as long as the engine, even
  // when callers drop theirs.
  voices_.insert_or_assign(key, voice);
  return voice;
}

// Accepts either form of VoiceRef: a name goes through voice_named and its cache, a handle is used
// directly.
std::expected<std::shared_ptr<const QvttsVoice>, VoiceError> QvttsEngine::as_qvtts_voice(const VoiceRef& voice) {
  VoiceHandle handle;
  if (const auto* name = std::get_if<std::string>(&voice)) {
    auto named = voice_named(*name);
    if (!named) return std::unexpected(named.error());
    handle = std::move(*named);
  } else {
    handle = std::get<VoiceHandle>(voice);
  }
  // The cast gives null for a voice of another engine type and for an empty handle; both are
  // refused below.
  auto own = std::dynamic_pointer_cast<const QvttsVoice>(handle);
  if (!own) return fail(Code::InvalidInput, "voz de otro motor");
  return own;
}

// Validates everything before the native call, then blocks until the audio has been delivered, the
// sink stops it or the engine fails. Stats are returned only for a complete run. An exception from
// the sink leaves this method as an exception, not as a VoiceError.
std::expected<SynthStats, VoiceError> QvttsEngine::synthesize(std::string_view text, const VoiceRef& voice,
                                                              const voice_core::SynthOptions& options,
                                                              const ChunkSink& sink) {
  if (text::trim(text).empty()) return fail(Code::InvalidInput, "texto vacío");
  if (text::scalar_count(text) > kMaxTextScalars) return fail(Code::InvalidInput, "texto demasiado largo");
  // Written as a negated range so that NaN is refused too: NaN >= 0.5 is false, and the negation
  // makes that a failure. The temperature check works the same way.
  if (!(options.speed >= 0.5F && options.speed <= 2.0F)) {
    return fail(Code::InvalidInput, "speed fuera de rango: " + float_text(options.speed));
  }
  if (options.temperature && !(*options.temperature >= 0.0F && *options.temperature <= 2.0F)) {
    return fail(Code::InvalidInput, "temperature fuera de rango: " + float_text(*options.temperature));
  }
  const auto own = as_qvtts_voice(voice);
  if (!own) return std::unexpected(own.error());
  if (has_nul(text)) return fail(Code::InvalidInput, "texto con NUL");

  RunRecord run;
  run.start = Clock::now();
  run.sink = &sink;
  // Gives the engine a NUL-terminated text that stays alive for the whole call.
  const std::string owned_text(text);
  qvt_tts_params params;
  qvt_tts_default_params(&params);
  params.text = owned_text.c_str();
  params.voice = (*own)->native();
  // -1 lies outside the accepted 0 to 2, so it cannot be confused with a temperature the caller
  // chose.
  params.temperature = options.temperature.value_or(-1.0F);
  params.seed = engine_seed(options.seed);
  params.on_audio = &on_audio;
  // The record sits on this stack frame, so callbacks must be finished when qvt_synthesize
  // returns.
  params.user_data = &run;
  const std::int32_t result = qvt_synthesize(ctx_, &params, nullptr);
  const Clock::time_point ended = Clock::now();
  // The order of these checks matters. A throwing sink also makes on_audio return false, so its
  // exception must win over whatever code the engine gives for the stop. Likewise, run.stopped
  // reports a cancel even when the result code says something else.
  if (run.failure) std::rethrow_exception(run.failure);
  if (result == QVT_ERR_CANCELLED || run.stopped) return fail(Code::Cancelled);
  if (result == QVT_ERR_INVALID_ARGUMENT) return fail(Code::InvalidInput, last_error());
  if (result != QVT_OK) return fail(Code::Synthesis, last_error());

  SynthStats stats;
  // Spans the whole native call, including time spent inside the sink.
  stats.synth_ms = whole_ms(ended - run.start);
  stats.first_chunk_ms = run.first_chunk_ms.value_or(0);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Saturates instead of wrapping around. Normal case: 48000 samples at 24000 Hz give 48000000 /
  // 24000 = 2000 ms.
  const std::uint64_t scaled = run.delivered > kMax / 1000 ? kMax : run.delivered * 1000;
  stats.audio_ms = scaled >= sample_rate_ ? scaled / sample_rate_ : 0;
  // Synthesis time over audio time: 500 ms for 2000 ms of audio is 0.25, and below 1 is faster
  // than real time. Without a whole millisecond of audio it is 0, which avoids dividing by zero.
  stats.rtf = stats.audio_ms == 0 ? 0.0F
                                  : static_cast<float>(stats.synth_ms) / static_cast<float>(stats.audio_ms);
  return stats;
}

// Clones a voice from mono-indexed samples. The result has no name and is not cached, so it lives
// only as long as the caller's handles.
std::expected<VoiceHandle, VoiceError> QvttsEngine::voice_from_audio(std::span<const float> samples,
                                                                     std::uint32_t sample_rate) {
  if (sample_rate == 0) return fail(Code::InvalidInput, "sample_rate = 0");
  // Every sample is checked, including those past the part that is used.
  for (const float s : samples) {
    if (!std::isfinite(s)) return fail(Code::InvalidInput, "muestras no finitas");
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t count = samples.size();
  // Whole milliseconds, rounded down: at 24000 Hz, 47999 samples count as 1999 ms and are refused,
  // 48000 pass.
  const std::uint64_t duration_ms = (count > kMax / 1000 ? kMax : count * 1000) / sample_rate;
  if (duration_ms < kMinReferenceMs) {
    return fail(Code::InvalidInput, "audio de referencia demasiado corto: " + std::to_string(duration_ms) + " ms");
  }
  // Longer audio is cut to its start, not refused: at 24000 Hz at most 720000 samples are used.
  const std::uint64_t used = std::min<std::uint64_t>(count, std::uint64_t{sample_rate} * kMaxReferenceSeconds);
  // The engine takes the count as a signed 32-bit number, so it must stay below 2^31 for the cast
  // further down.
  if (used >= (std::uint64_t{1} << 31)) return fail(Code::InvalidInput, "audio enorme");
  if (sample_rate > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    return fail(Code::InvalidInput, "frecuencia inválida");
  }
  qvt_voice* native = qvt_voice_from_audio(ctx_, samples.data(), static_cast<std::int32_t>(used),
                                           static_cast<std::int32_t>(sample_rate));
  if (native == nullptr) return fail(Code::Synthesis, "clonar: " + last_error());
  return std::make_shared<const QvttsVoice>(std::nullopt, native);
}

std::expected<VoiceHandle, VoiceError> QvttsEngine::voice_from_state(const std::filesystem::path& path) {
  // A state can be no larger than the model's longest cloned voice: a larger file is refused
  // before anything is read.
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::unexpected(VoiceError::from_io(ec));
  if (size > voice_native_sys::qvt_max_voice_state_bytes(ctx_)) {
    return fail(Code::ModelCorrupt, path.string() + ": el archivo es mayor que cualquier estado de voz de este modelo");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(VoiceError::from_io(std::error_code(errno, std::generic_category())));
  std::vector<char> bytes(static_cast<std::size_t>(size));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The file can shrink between the size query and the read; a short read is an I/O error, so a
  // partial state never reaches the engine.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
    return std::unexpected(VoiceError::from_io(std::make_error_code(std::errc::io_error)));
  }
  qvt_voice* native = qvt_voice_from_state(ctx_, bytes.data(), bytes.size());
  if (native == nullptr) return fail(Code::ModelCorrupt, path.string() + ": " + last_error());
  return std::make_shared<const QvttsVoice>(std::nullopt, native);
}

// Writes to a temporary beside the target and renames it only when complete, so a failed save
// leaves an earlier target as it was.
std::expected<void, VoiceError> QvttsEngine::save_voice_state(const VoiceRef& voice,
                                                              const std::filesystem::path& target) {
  const auto own = as_qvtts_voice(voice);
  if (!own) return std::unexpected(own.error());
  // The target's own name plus ".tmp": two targets never share a temporary, and a target that
  // itself ends in ".tmp" is not the temporary of another.
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  // The suffix is plain ASCII, so checking the temporary's path covers the target's own name too.
  const auto native = native_path(temporary);
  if (!native) return std::unexpected(native.error());
  std::error_code ignored;
  if (qvt_voice_save((*own)->native(), native->c_str()) != QVT_OK) {
    const std::string error = last_error();
    // The result of this removal is dropped on purpose: the save error is the one worth reporting.
    std::filesystem::remove(temporary, ignored);
    return fail(Code::Io, "guardar estado de voz: " + error);
  }
  std::error_code ec;
  // Both names are in the same folder, so this normally stays within one file system, and an
  // existing target is replaced.
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::filesystem::remove(temporary, ignored);
    return fail(Code::Io, temporary.string() + " → " + target.string() + ": " + ec.message());
  }
  return {};
}

}  // namespace qv::voice_engine
