// qv/testing/speech_model.cpp - writes a synthetic speech model file.
#include <algorithm>

#include "speech_model_impl.hpp"

namespace qv::testing {

// Turns the options into keys and encoded tensors queued in a GgufWriter, then writes the file in
// one go. Errors come back as text, and a tensor that does not fit its type stops the work before
// the file is touched.
std::expected<void, std::string> write_model(const std::filesystem::path& path,
                                             const ModelOptions& options) {
  GgufWriter writer;
  // 32 is the GGUF default, so the key is left out for it.
  if (options.alignment != 32) writer.set_alignment(options.alignment);
  add_model_keys(writer, options);
  for (const TensorSpec& spec : model_tensor_specs(options)) {
    if (std::find(options.omit_tensors.begin(), options.omit_tensors.end(), spec.name) !=
        options.omit_tensors.end()) {
      continue;
    }
    const DType type = stored_type(options, spec);
    const auto* traits = voice_native_sys::type_traits(type);
    // Blocks may not span rows: a first size of 32 fails with 256-value blocks.
    if (traits == nullptr || spec.ne.front() % traits->block_size != 0) {
      return std::unexpected("tensor " + spec.name + ": first size " +
                             std::to_string(spec.ne.front()) +
                             " does not fit the blocks of its type");
    }
    writer.add_tensor_f32(spec.name, spec.ne, type, tensor_values(options.seed, spec));
  }
  // Runs last, so its entries follow the standard ones.
  if (options.extra) options.extra(writer);
  if (!writer.write_file(path)) return std::unexpected("cannot write " + path.string());
  return {};
}

}  // namespace qv::testing
