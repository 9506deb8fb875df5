// qv/voice_native_sys/gguf_reader_test.cpp - GGUF reading: a round trip of every key and tensor
// type, and the typed getters with their missing-key and type-mismatch errors.
#include "qv/voice_native_sys/gguf_reader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#include "gguf_test_files.hpp"

namespace qv::voice_native_sys {
namespace gguf_reader_test {
namespace {

using qv::testing::GgufWriter;

// One file holding many key and tensor types is written, opened again, and compared value by value
// with what went in. It is repeated for two format versions and three alignments, since both
// affect the layout. The later tests open a file with no content, ask for absent or differently
// typed keys, and check the texts attached to error codes. The getters return either a value or an
// Error, so the round trip dereferences results directly while the getter table collects the
// errors.
TEST(GgufRoundTrip, EveryKeyAndTensorTypeReadsBack) {
  TempDir dir;
  for (std::uint32_t version : {2u, 3u}) {
    // Alignment 1 means no padding at all, and 64 is stricter than the default of 32.
    for (std::uint32_t alignment : {32u, 64u, 1u}) {
      SCOPED_TRACE("version " + std::to_string(version) + ", alignment " +
                   std::to_string(alignment));
      const GgufWriter w = every_type_writer(version, alignment);
      const fs::path path = dir.file("every.gguf");
      ASSERT_TRUE(w.write_file(path));
      auto f = GgufFile::open(path);
      ASSERT_TRUE(f) << to_string(f.error());
      EXPECT_EQ(f->version(), version);
      EXPECT_EQ(f->alignment(), alignment);
      EXPECT_EQ(f->data_offset() % alignment, 0u);
      EXPECT_EQ(f->file_size(), fs::file_size(path));

      // Many scalars are picked to expose a wrong width or sign: 200 does not fit in an i8, 60000
      // in an i16, or 4000000000 in an i32.
      EXPECT_EQ(*f->get_u8("t.u8"), 200);
      EXPECT_EQ(*f->get_i8("t.i8"), -100);
      EXPECT_EQ(*f->get_u16("t.u16"), 60000);
      EXPECT_EQ(*f->get_i16("t.i16"), -30000);
      EXPECT_EQ(*f->get_u32("t.u32"), 4000000000u);
      EXPECT_EQ(*f->get_i32("t.i32"), -2000000000);
      EXPECT_EQ(*f->get_f32("t.f32"), 1.5f);
      EXPECT_EQ(*f->get_bool("t.bool"), true);
      EXPECT_EQ(*f->get_string("t.string"), "hola, señor");
      // The top bit is set and the bytes all differ, so a lost half, a sign error or a swapped
      // byte order would show.
      EXPECT_EQ(*f->get_u64("t.u64"), 0xfedcba9876543210ull);
      EXPECT_EQ(*f->get_i64("t.i64"), std::numeric_limits<std::int64_t>::min());
      EXPECT_EQ(*f->get_f64("t.f64"), -2.25);

      EXPECT_EQ(*f->get_array_u8("a.u8"), (std::vector<std::uint8_t>{1, 2, 255}));
      EXPECT_EQ(*f->get_array_i8("a.i8"), (std::vector<std::int8_t>{-1, 0, 127}));
      EXPECT_EQ(*f->get_array_u16("a.u16"), (std::vector<std::uint16_t>{1, 65535}));
      EXPECT_EQ(*f->get_array_i16("a.i16"), (std::vector<std::int16_t>{-32768, 5}));
      EXPECT_EQ(*f->get_array_u32("a.u32"), (std::vector<std::uint32_t>{7, 8, 9}));
      EXPECT_EQ(*f->get_array_i32("a.i32"), (std::vector<std::int32_t>{8, 6, 5, 4}));
      EXPECT_EQ(*f->get_array_f32("a.f32"), (std::vector<float>{0.5f, -1.0f}));
      EXPECT_EQ(*f->get_array_bool("a.bool"), (std::vector<bool>{true, false, true}));
      EXPECT_EQ(*f->get_array_string("a.string"),
                (std::vector<std::string_view>{"", "\xE2\x96\x81hola", "<0x0A>"}));
      EXPECT_EQ(*f->get_array_u64("a.u64"), (std::vector<std::uint64_t>{1ull << 63}));
      EXPECT_EQ(*f->get_array_i64("a.i64"), (std::vector<std::int64_t>{-1, 2}));
      EXPECT_EQ(*f->get_array_f64("a.f64"), (std::vector<double>{3.0, 1e300}));
      // An empty array is a valid value and reads back as an empty vector, not as an error.
      EXPECT_TRUE(f->get_array_f32("a.empty")->empty());

      const auto info = f->array_info("a.string");
      ASSERT_TRUE(info);
      EXPECT_EQ(info->element_type, ValueType::String);
      EXPECT_EQ(info->count, 3u);
      EXPECT_EQ(*f->key_type("t.bool"), ValueType::Bool);
      EXPECT_EQ(*f->key_type("a.u8"), ValueType::Array);

      // Key order is file order.
      const std::size_t first = alignment == kGgufDefaultAlignment ? 0 : 1;
      // With a non-default alignment, the alignment key comes first and moves the others up by
      // one. The 25 are 12 scalars and 13 arrays, counting the empty one.
      EXPECT_EQ(f->kv_count(), first + 25);
      EXPECT_EQ(f->key_name(first), "t.u8");
      EXPECT_EQ(f->key_name(first + 24), "a.empty");
      EXPECT_EQ(f->find_key("t.u8"), first);
      EXPECT_FALSE(f->find_key("nope"));

      // ne has four entries, with unused dimensions set to 1, while n_dims keeps the number stored
      // in the file.
      struct Want {
        const char* name;
        DType type;
        int n_dims;
        std::array<std::int64_t, 4> ne;
        std::size_t n_bytes;
        std::uint8_t seed;
      };
      // Sizes follow from the block formats. q8_0 packs 32 elements in 34 bytes, so 64 x 2 gives 4
      // * 34 = 136. q4_K packs 256 in 144, so two rows give 288, and q6_K packs 256 in 210, so 512
      // elements give 420.
      const Want wants[] = {
          {"w.f32", DType::F32, 2, {3, 2, 1, 1}, 24, 1},
          {"w.f16", DType::F16, 1, {5, 1, 1, 1}, 10, 2},
          {"w.q8_0", DType::Q8_0, 2, {64, 2, 1, 1}, 136, 3},
          {"w.q4_K", DType::Q4_K, 4, {256, 1, 1, 2}, 288, 4},
          {"w.q6_K", DType::Q6_K, 1, {512, 1, 1, 1}, 420, 5},
          {"w.bf16", DType::BF16, 3, {2, 3, 4, 1}, 48, 6},
      };
      // Stops the test on a wrong count, because the loop indexes both lists with the same i.
      ASSERT_EQ(f->tensors().size(), std::size(wants));
      for (std::size_t i = 0; i < std::size(wants); ++i) {
        const Want& want = wants[i];
        const TensorInfo& t = f->tensors()[i];
        EXPECT_EQ(t.name, want.name);
        // The addresses must match: the lookup returns the entry in the file's own list, not a
        // copy.
        EXPECT_EQ(f->find_tensor(want.name), &t);
        EXPECT_EQ(t.type, want.type);
        EXPECT_EQ(t.n_dims, want.n_dims);
        EXPECT_EQ(t.ne, want.ne);
        EXPECT_EQ(t.n_bytes, want.n_bytes);
        EXPECT_EQ(t.offset % alignment, 0u);
        const auto data = f->tensor_data(t);
        ASSERT_EQ(data.size(), want.n_bytes);
        // Tensor offsets count from the start of the data section. The data is a view straight
        // into the mapping, so it must not be used after the file is gone.
        EXPECT_EQ(data.data(), f->mapping().data() + f->data_offset() + t.offset);
        // The size was asserted above, so the comparison stays inside the view. The seeds here
        // must match the ones every_type_writer uses.
        EXPECT_EQ(std::memcmp(data.data(), bytes_of(want.n_bytes, want.seed).data(), want.n_bytes),
                  0)
            << want.name;
      }
      EXPECT_EQ(f->find_tensor("w.none"), nullptr);
      f->prefault();
      // The mapping must still be readable and unchanged after prefault.
      EXPECT_EQ(std::memcmp(f->mapping().data(), "GGUF", 4), 0);
    }
  }
}

TEST(GgufRoundTrip, FileWithoutTensorsOrKeysOpens) {
  TempDir dir;
  // Zero keys and zero tensors form a valid file, so a header alone must open.
  ASSERT_TRUE(GgufWriter().write_file(dir.file("empty.gguf")));
  auto f = GgufFile::open(dir.file("empty.gguf"));
  ASSERT_TRUE(f) << to_string(f.error());
  EXPECT_EQ(f->kv_count(), 0u);
  EXPECT_TRUE(f->tensors().empty());
}

TEST(GgufGetters, MissingKeysAndTypeMismatchesAreErrors) {
  TempDir dir;
  ASSERT_TRUE(every_type_writer(3, 32).write_file(dir.file("g.gguf")));
  auto f = GgufFile::open(dir.file("g.gguf"));
  ASSERT_TRUE(f);
  struct Row {
    const char* what;
    std::function<std::optional<Error>()> call;
    Code code;
  };
  // The getters return different value types. This turns any of their results into an optional
  // error, so they fit one table; a getter that succeeds gives an empty optional and fails the
  // ASSERT below.
  auto err = [](const auto& r) -> std::optional<Error> {
    if (r) return std::nullopt;
    return r.error();
  };
  const GgufFile& g = *f;
  // Types must match exactly, with no conversion even where no value could be lost: reading a u32
  // as u64 is a mismatch. A scalar and an array of the same element type do not stand in for each
  // other either. An absent key is reported as missing, whichever getter asked.
  const Row rows[] = {
      {"u32 of missing", [&] { return err(g.get_u32("no.such")); }, Code::MissingKey},
      {"type of missing", [&] { return err(g.key_type("no.such")); }, Code::MissingKey},
      {"array info of missing", [&] { return err(g.array_info("no.such")); }, Code::MissingKey},
      {"strings of missing", [&] { return err(g.get_array_string("no.such")); }, Code::MissingKey},
      {"u32 of i32", [&] { return err(g.get_u32("t.i32")); }, Code::TypeMismatch},
      {"i32 of u32", [&] { return err(g.get_i32("t.u32")); }, Code::TypeMismatch},
      {"u64 of u32", [&] { return err(g.get_u64("t.u32")); }, Code::TypeMismatch},
      {"f32 of f64", [&] { return err(g.get_f32("t.f64")); }, Code::TypeMismatch},
      {"bool of u8", [&] { return err(g.get_bool("t.u8")); }, Code::TypeMismatch},
      {"string of string array", [&] { return err(g.get_string("a.string")); }, Code::TypeMismatch},
      {"u32 of u32 array", [&] { return err(g.get_u32("a.u32")); }, Code::TypeMismatch},
      {"f32 array of i32 array", [&] { return err(g.get_array_f32("a.i32")); }, Code::TypeMismatch},
      {"i32 array of u32 array", [&] { return err(g.get_array_i32("a.u32")); }, Code::TypeMismatch},
      {"i32 array of scalar", [&] { return err(g.get_array_i32("t.i32")); }, Code::TypeMismatch},
      {"string array of string", [&] { return err(g.get_array_string("t.string")); },
       Code::TypeMismatch},
      {"array info of scalar", [&] { return err(g.array_info("t.f32")); }, Code::TypeMismatch},
  };
  for (const Row& row : rows) {
    const auto e = row.call();
    ASSERT_TRUE(e) << row.what;
    EXPECT_EQ(e->code, row.code) << row.what << ": " << to_string(*e);
    EXPECT_FALSE(e->detail.empty());
    // subject must be filled for both kinds of error.
    EXPECT_FALSE(e->subject.empty()) << row.what;
  }
  const auto e = g.get_u32("t.i32").error();
  EXPECT_NE(e.detail.find("t.i32"), std::string::npos) << e.detail;
  EXPECT_NE(e.detail.find("i32"), std::string::npos) << e.detail;
}


TEST(ErrorTexts, EveryCodeHasANameAndASpanishText) {
  // The loop takes the codes to be numbered from 1 to TypeMismatch without gaps. A code added
  // after TypeMismatch is not covered until this bound is moved.
  for (std::uint32_t v = 1; v <= static_cast<std::uint32_t>(Code::TypeMismatch); ++v) {
    const auto code = static_cast<Code>(v);
    EXPECT_TRUE(code_name(code).starts_with("QVT_")) << v;
    // The fallback name also starts with QVT_, so the prefix check alone would let a code without
    // a name through.
    EXPECT_NE(code_name(code), "QVT_UNKNOWN") << v;
    EXPECT_FALSE(display_text(code).empty());
    EXPECT_NE(display_text(code), "Error desconocido.") << v;
  }
  // The loop would accept two names that had been swapped, so a few are compared with their exact
  // text.
  EXPECT_EQ(code_name(Code::Truncated), "QVT_GGUF_TRUNCATED");
  EXPECT_EQ(code_name(Code::BadMagic), "QVT_GGUF_BAD_MAGIC");
  EXPECT_EQ(code_name(Code::TypeMismatch), "QVT_GGUF_TYPE_MISMATCH");
  EXPECT_EQ(code_name(Code::UnknownType), "QVT_GGUF_UNKNOWN_TYPE");
}


}  // namespace
}  // namespace gguf_reader_test
}  // namespace qv::voice_native_sys
