// testing/gguf/tools/write_speech_pack.cpp - qv_write_speech_pack: writes the synthetic "micro"
// speech model and a voices file with the given voices into a folder, as one language pack
// ("<lang>-<quality>.gguf" and "<lang>-<quality>-voices.bin"), for runs that serve them as
// downloads. Usage: qv_write_speech_pack <folder> <lang> <quality> <voice>...
#include <cstdio>
#include <filesystem>
#include <string>

#include "qv/testing/speech_model.hpp"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <folder> <lang> <quality> <voice>...\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::string pack = std::string(argv[2]) + "-" + argv[3];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  const qv::testing::ModelOptions model = qv::testing::micro_model();
  qv::testing::VoicesOptions voices;
  voices.dim = model.dim;
  voices.n_layers = model.n_layers;
  voices.voices.clear();
  for (int i = 4; i < argc; ++i) voices.voices.push_back({argv[i], 100, qv::voice_native_sys::DType::F32});
  if (auto written = qv::testing::write_model(folder / (pack + ".gguf"), model); !written) {
    std::fprintf(stderr, "model: %s\n", written.error().c_str());
    return 1;
  }
  if (auto written = qv::testing::write_voices(folder / (pack + "-voices.bin"), voices); !written) {
    std::fprintf(stderr, "voices: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
