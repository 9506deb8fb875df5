// qv/testing/speech_voices.cpp - writes a synthetic voices file.
#include "speech_model_impl.hpp"

namespace qv::testing {

// Fills a ".k" and a ".v" tensor for each voice with reproducible noise and writes them all to one
// GGUF file. The generator is keyed by the seed and the tensor's name, so a voice's values do not
// depend on the other voices. The file is written only after each voice has passed the type check.
std::vector<float> voice_values(const VoicesOptions& options, const VoiceSpec& voice, bool values) {
  const std::size_t n = std::size_t{options.n_layers} * voice.n_frames * options.dim;
  std::vector<float> v(n);
  SyntheticRng rng(options.seed, voice.name + (values ? ".v" : ".k"));
  for (float& x : v) x = rng.next_signed();
  return v;
}

std::expected<void, std::string> write_voices(const std::filesystem::path& path,
                                              const VoicesOptions& options) {
  GgufWriter writer;
  for (const VoiceSpec& voice : options.voices) {
    const std::vector<std::int64_t> ne{options.dim, voice.n_frames, options.n_layers};
    const auto* traits = voice_native_sys::type_traits(voice.type);
    // A block type packs block_size neighbouring values together, so dim must be a multiple of it.
    if (traits == nullptr || options.dim % traits->block_size != 0) {
      return std::unexpected("voice " + voice.name + ": width does not fit the blocks of its type");
    }
    writer.add_tensor_f32(voice.name + ".k", ne, voice.type, voice_values(options, voice, false));
    writer.add_tensor_f32(voice.name + ".v", ne, voice.type, voice_values(options, voice, true));
  }
  if (!writer.write_file(path)) return std::unexpected("cannot write " + path.string());
  return {};
}

}  // namespace qv::testing
