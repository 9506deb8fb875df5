// qv/voice_native_sys/qvtts/voice_named.cpp - a ready-made voice from a voices GGUF file: the
// F32 tensors "<name>.k" and "<name>.v" of shape (dim, frames, layers).
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/context_impl.hpp"
#include "qvtts/voice_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Both pointers come straight from a lookup, so null means the tensor is absent and has to be
// ruled out first. As k and v must have equal extents, checking the sizes of k covers v too; only
// the frame count, ne[1], is free, from 1 up.
bool fits(const TensorInfo* k, const TensorInfo* v, const Hparams& hp) {
  return k != nullptr && v != nullptr && k->type == DType::F32 && v->type == DType::F32 && k->ne == v->ne &&
         k->ne[0] == hp.flow_dim && k->ne[2] == hp.flow_n_layers && k->ne[3] == 1 && k->ne[1] >= 1;
}

qvt_voice* named_voice(const qvt_context& c, const char* path, const char* name) {
  std::optional<GgufFile> file = open_gguf_file(path);
  if (!file) {
    qvt_set_error("voice: cannot load %s", path);
    return nullptr;
  }
  const TensorInfo* k = file->find_tensor(std::string(name) + ".k");
  const TensorInfo* v = file->find_tensor(std::string(name) + ".v");
  if (!fits(k, v, c.hparams)) {
    qvt_set_error("voice: no voice '%s' for this model in %s", name, path);
    return nullptr;
  }
  auto voice = std::make_unique<qvt_voice>();
  voice->n_layers = static_cast<std::int32_t>(c.hparams.flow_n_layers);
  voice->dim = static_cast<std::int32_t>(c.hparams.flow_dim);
  voice->n_frames = static_cast<std::int32_t>(k->ne[1]);
  voice->n_heads = static_cast<std::int32_t>(c.hparams.flow_n_heads);
  // n_elements is dim x frames x layers: a width of 4, 10 frames and 2 layers give 80 floats in
  // each vector.
  voice->keys.resize(static_cast<std::size_t>(k->n_elements));
  voice->values.resize(static_cast<std::size_t>(v->n_elements));
  // A plain byte copy is enough because fits() demanded F32 and the tensor's order, dim fastest,
  // then frames, then layers, is the order qvt_voice keeps.
  std::memcpy(voice->keys.data(), file->tensor_data(*k).data(), voice->keys.size() * sizeof(float));
  std::memcpy(voice->values.data(), file->tensor_data(*v).data(), voice->values.size() * sizeof(float));
  // Both copies must be done by now: the tensor bytes, k and v were all obtained from the file and
  // are not to be used past this point.
  file.reset();
  qvt_log(QVT_LOG_INFO, "[Voice] %s: %d prompt frames", name, voice->n_frames);
  // Ownership passes to the caller, who gives the voice back through qvt_voice_free.
  return voice.release();
}

}  // namespace
}  // namespace qv::voice_native_sys::qvtts

extern "C" qvt_voice* qvt_voice_named(qvt_context* ctx, const char* path, const char* name) {
  if (ctx == nullptr || path == nullptr || name == nullptr) {
    qvt_set_error("qvt_voice_named: invalid arguments");
    return nullptr;
  }
  try {
    return qv::voice_native_sys::qvtts::named_voice(*ctx, path, name);
  } catch (const std::bad_alloc&) {
    qvt_set_error("qvt_voice_named: out of memory");
    return nullptr;
  }
}
