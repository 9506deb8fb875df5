// qv/voice_native_sys/qvtts/debug_dump.cpp - writes one debug dump and logs its first values.
#include <algorithm>
#include <cstdio>
#include <string>

#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/debug_dump_impl.hpp"

namespace qv::voice_native_sys::qvtts {

// Writes a dimension header and the raw floats to one file, then logs the shape and the leading
// values. The number of floats comes from the span and is not compared with the product of the
// dimensions, so callers must keep the two in step.
void dump_tensor(const char* dir, const char* name, std::span<const float> values,
                 std::initializer_list<std::int32_t> dims) {
  char path[1024];
  std::snprintf(path, sizeof path, "%s/%s.bin", dir, name);
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    qvt_log(QVT_LOG_ERROR, "[Debug] Cannot write %s", path);
    return;
  }
  const auto n_dims = static_cast<std::int32_t>(dims.size());
  std::fwrite(&n_dims, sizeof n_dims, 1, f);
  std::fwrite(std::data(dims), sizeof(std::int32_t), dims.size(), f);
  std::fwrite(values.data(), sizeof(float), values.size(), f);
  std::fclose(f);
  std::string line = std::string("[Debug] ") + name + ": [";
  for (auto d = dims.begin(); d != dims.end(); ++d) {
    if (d != dims.begin()) line += ", ";
    line += std::to_string(*d);
  }
  line += "] first4:";
  // A span shorter than four prints what it has; an empty one prints nothing after the label.
  for (std::size_t i = 0; i < std::min<std::size_t>(4, values.size()); ++i) {
    char number[64];
    std::snprintf(number, sizeof number, " %.6f", static_cast<double>(values[i]));
    line += number;
  }
  // Passing the text through "%s" keeps a percent sign in the name from being read as a format.
  qvt_log(QVT_LOG_INFO, "%s", line.c_str());
}

}  // namespace qv::voice_native_sys::qvtts
