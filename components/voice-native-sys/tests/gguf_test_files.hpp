// qv/voice_native_sys/gguf_test_files.hpp - temporary folders and GGUF files shared by the
// reader tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "qv/testing/gguf_writer.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_native_sys/gguf_reader.hpp"

namespace qv::voice_native_sys {

namespace fs = std::filesystem;

// "qv-gguf-<suite>-<test>-": the running test's names, any '/' of a parameterised one made '-'.
inline std::string running_test_prefix() {
  // current_test_info() is null while no test is running, so this may be called only from a test
  // or its fixture object, not from a static initialiser.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string prefix = std::string("qv-gguf-") + info->test_suite_name() + "-" + info->name() + "-";
  // A slash left in the prefix would act as a path separator and split the folder name into nested
  // folders.
  std::ranges::replace(prefix, '/', '-');
  return prefix;
}

// A fresh folder under the system temporary folder, named after the running test.
class TempDir : public ::qv::testing::TempFolder {
 public:
  TempDir() : ::qv::testing::TempFolder(running_test_prefix()) {}
  [[nodiscard]] fs::path file(const std::string& name) const { return path() / name; }
};

// Replaces a file already at the path. The stream is closed by the time the caller gets the path
// back, so the result can go straight to a reader.
inline fs::path write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // Binary mode keeps 0x0A bytes from being expanded to two bytes on Windows.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Byte i is seed + 31 * i modulo 256: seed 1 gives 1, 32, 63, and wraps from 249 at index 8 to 24
// at index 9. As 31 is odd, 256 successive bytes all differ, so data read from a shifted offset
// does not match.
inline std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 31);
  return v;
}

// A file with one key of every type, one array of every element type and one tensor of every
// element type.
inline qv::testing::GgufWriter every_type_writer(std::uint32_t version, std::uint32_t alignment) {
  qv::testing::GgufWriter w(version);
  if (alignment != kGgufDefaultAlignment) w.set_alignment(alignment);
  // The integers from here on expose a wrong sign or width: 200 read as a signed byte would be
  // -56, and 60000 as a signed 16-bit value -5536.
  w.add_u8("t.u8", 200);
  w.add_i8("t.i8", -100);
  w.add_u16("t.u16", 60000);
  w.add_i16("t.i16", -30000);
  w.add_u32("t.u32", 4000000000u);
  w.add_i32("t.i32", -2000000000);
  w.add_f32("t.f32", 1.5f);
  w.add_bool("t.bool", true);
  w.add_string("t.string", "hola, señor");
  w.add_u64("t.u64", 0xfedcba9876543210ull);
  w.add_i64("t.i64", std::numeric_limits<std::int64_t>::min());
  w.add_f64("t.f64", -2.25);
  const std::vector<std::uint8_t> u8{1, 2, 255};
  const std::vector<std::int8_t> i8{-1, 0, 127};
  const std::vector<std::uint16_t> u16{1, 65535};
  const std::vector<std::int16_t> i16{-32768, 5};
  const std::vector<std::uint32_t> u32{7, 8, 9};
  const std::vector<std::int32_t> i32{8, 6, 5, 4};
  const std::vector<float> f32{0.5f, -1.0f};
  // A plain array, because std::vector<bool> packs its bits and has no contiguous bools to pass
  // on.
  const bool b[] = {true, false, true};
  // An empty string, a three-byte UTF-8 character before ASCII, and six literal characters that
  // are not a newline. The \x81 escape ends only because 'h' is no hex digit.
  const std::vector<std::string> strings{"", "\xE2\x96\x81hola", "<0x0A>"};
  const std::vector<std::uint64_t> u64{1ull << 63};
  const std::vector<std::int64_t> i64{-1, 2};
  const std::vector<double> f64{3.0, 1e300};
  w.add_array_u8("a.u8", u8);
  w.add_array_i8("a.i8", i8);
  w.add_array_u16("a.u16", u16);
  w.add_array_i16("a.i16", i16);
  w.add_array_u32("a.u32", u32);
  w.add_array_i32("a.i32", i32);
  w.add_array_f32("a.f32", f32);
  w.add_array_bool("a.bool", b);
  w.add_array_string("a.string", strings);
  w.add_array_u64("a.u64", u64);
  w.add_array_i64("a.i64", i64);
  w.add_array_f64("a.f64", f64);
  w.add_array_f32("a.empty", std::span<const float>{});
  // Byte counts must match shape and type: 3 * 2 floats of 4 bytes are 24.
  w.add_tensor("w.f32", {3, 2}, DType::F32, bytes_of(24, 1));
  w.add_tensor("w.f16", {5}, DType::F16, bytes_of(10, 2));
  // Blocks of 32 values take 34 bytes, so 128 values need 4 * 34 = 136.
  w.add_tensor("w.q8_0", {64, 2}, DType::Q8_0, bytes_of(136, 3));
  // Blocks of 256 values take 144 bytes here and 210 in Q6_K, so two blocks make 288 and 420.
  w.add_tensor("w.q4_K", {256, 1, 1, 2}, DType::Q4_K, bytes_of(288, 4));
  w.add_tensor("w.q6_K", {512}, DType::Q6_K, bytes_of(420, 5));
  w.add_tensor("w.bf16", {2, 3, 4}, DType::BF16, bytes_of(48, 6));
  return w;
}

}  // namespace qv::voice_native_sys
