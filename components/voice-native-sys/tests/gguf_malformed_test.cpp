// qv/voice_native_sys/gguf_malformed_test.cpp - malformed GGUF files: a table of broken files,
// cuts at every byte and random corruption, each refused with a clear error and no stray read.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "gguf_test_files.hpp"
#include "qv/testing/gguf_writer.hpp"
#include "qv/voice_native_sys/gguf_reader.hpp"

namespace qv::voice_native_sys {
namespace gguf_malformed_test {
namespace {

using qv::testing::GgufWriter;
using qv::testing::RawTensor;

// GGUF images are built with GgufWriter, broken in one chosen way, written to a temporary folder
// and opened with GgufFile::open. The table test pairs a builder for each broken image with the
// error code it must give, using small byte helpers to assemble payloads the writer would not
// produce by itself. The other tests shorten a valid file one byte at a time, flip random header
// bytes and read whatever still opens, and check the details an error carries. Refusals are
// checked by code, so a file caught by the wrong check also fails the test.
std::vector<std::uint8_t> u32_bytes(std::uint32_t v) {
  std::vector<std::uint8_t> out;
  qv::testing::put_u32(out, v);
  return out;
}

// Takes a by value, so the caller's vector is untouched and calls can be nested to chain a type
// id, a count and elements.
std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::uint8_t> u64_bytes(std::uint64_t v) {
  std::vector<std::uint8_t> out;
  qv::testing::put_u64(out, v);
  return out;
}

// n_bytes is independent of dims, so a descriptor can promise more data than the file holds.
// Callers overwrite type_id or offset afterwards to break one more field.
RawTensor raw_f32(std::string name, std::vector<std::uint64_t> dims, std::size_t n_bytes) {
  RawTensor t;
  t.name = std::move(name);
  t.dims = std::move(dims);
  t.type_id = 0;
  t.data.assign(n_bytes, 0);
  return t;
}

// make runs when the loop reaches the case, what labels a failure, and code is the one error
// accepted.
struct MalformedCase {
  const char* what;
  std::function<std::vector<std::uint8_t>()> make;
  Code code;
};

TEST(GgufMalformed, EveryBrokenFileGivesItsError) {
  // A valid image with one key and one 32-byte tensor, used by the cases that patch or cut bytes
  // at known positions.
  const auto base = [] {
    GgufWriter w;
    w.add_u32("k.u32", 1);
    w.add_tensor("w", {8}, DType::F32, bytes_of(32, 0));
    return w.build();
  };
  // The type id and payload are written as given, so they may contradict each other. For an array
  // (id 9) the payload is a u32 element type, a u64 count and the elements. The short array
  // promises 10 u32 values, 40 bytes, and supplies 4. The f64 case has a count of 2^61, and 2^61 *
  // 8 wraps to 0 in 64 bits, so a reader that multiplies before checking would accept it.
  const auto with_kv = [](std::uint32_t type_id, std::vector<std::uint8_t> payload) {
    GgufWriter w;
    w.add_raw_kv("bad", type_id, std::move(payload));
    return w.build().bytes;
  };
  const auto with_tensor = [](RawTensor t, std::uint32_t alignment = 32) {
    GgufWriter w;
    if (alignment != 32) w.set_alignment(alignment);
    w.add_raw_tensor(std::move(t));
    return w.build().bytes;
  };
  // A count of 2^62 wraps to 0 when multiplied by 4 or 8, so it has to be checked against the
  // bytes left without trusting the product.
  const std::uint64_t huge = 1ull << 62;
  const MalformedCase cases[] = {
      {"empty file", [] { return std::vector<std::uint8_t>{}; }, Code::Truncated},
      {"three bytes",
       [] {
         // The bytes match the start of the magic, but the file ends inside it, so the answer is
         // Truncated and not BadMagic.
         return std::vector<std::uint8_t>{'G', 'G', 'U'};
       },
       Code::Truncated},
      {"bad magic",
       [&] {
         auto b = base().bytes;
         b[0] = 'g';
         return b;
       },
       Code::BadMagic},
      {"version 1", [] { return GgufWriter(1).build().bytes; }, Code::BadVersion},
      {"version 0", [] { return GgufWriter(0).build().bytes; }, Code::BadVersion},
      {"version 4", [] { return GgufWriter(4).build().bytes; }, Code::BadVersion},
      {"huge key/value count",
       [&] {
         auto b = base().bytes;
         const auto n = u64_bytes(huge);
         // The key/value count is the u64 at byte 16, after the 4-byte magic, the 4-byte version
         // and the u64 tensor count.
         std::copy(n.begin(), n.end(), b.begin() + 16);
         return b;
       },
       Code::Truncated},
      {"huge tensor count",
       [&] {
         auto b = base().bytes;
         const auto n = u64_bytes(huge);
         // The tensor count is the u64 at byte 8.
         std::copy(n.begin(), n.end(), b.begin() + 8);
         return b;
       },
       Code::Truncated},
      {"key length past the end",
       [&] {
         auto img = base();
         // An entry begins with the u64 length of its key. 1000 is more than this small file has
         // left.
         const auto n = u64_bytes(1000);
         std::copy(n.begin(), n.end(),
                   img.bytes.begin() + static_cast<std::ptrdiff_t>(img.kv_starts[0]));
         return img.bytes;
       },
       Code::Truncated},
      {"unknown value type", [&] { return with_kv(13, u32_bytes(0)); }, Code::BadValueType},
      {"unknown array element type",
       [&] { return with_kv(9, concat(u32_bytes(13), u64_bytes(0))); }, Code::BadValueType},
      {"nested array", [&] { return with_kv(9, concat(u32_bytes(9), u64_bytes(1))); },
       Code::NestedArray},
      {"short array",
       [&] { return with_kv(9, concat(concat(u32_bytes(4), u64_bytes(10)), u32_bytes(7))); },
       Code::Truncated},
      {"huge array count", [&] { return with_kv(9, concat(u32_bytes(4), u64_bytes(~0ull))); },
       Code::Truncated},
      {"huge f64 array count",
       [&] { return with_kv(9, concat(u32_bytes(12), u64_bytes(1ull << 61))); }, Code::Truncated},
      {"huge string array count", [&] { return with_kv(9, concat(u32_bytes(8), u64_bytes(huge))); },
       Code::Truncated},
      {"string array element past the end",
       [&] { return with_kv(9, concat(concat(u32_bytes(8), u64_bytes(2)), u64_bytes(~0ull - 4))); },
       Code::Truncated},
      {"string length past the end", [&] { return with_kv(8, u64_bytes(64)); }, Code::Truncated},
      {"string length near 2^64", [&] { return with_kv(8, u64_bytes(~0ull)); }, Code::Truncated},
      {"scalar cut short", [&] { return with_kv(10, u32_bytes(1)); }, Code::Truncated},
      {"duplicate key",
       [] {
         GgufWriter w;
         w.add_u32("k", 1);
         // The second entry has another type and value, which shows that the name alone makes a
         // duplicate.
         w.add_f32("k", 2.0f);
         return w.build().bytes;
       },
       Code::DuplicateKey},
      {"alignment zero",
       [] {
         GgufWriter w;
         w.add_u32("general.alignment", 0);
         return w.build().bytes;
       },
       Code::BadAlignment},
      {"alignment 48",
       [] {
         GgufWriter w;
         // 48 is a multiple of 16 but not a power of two.
         w.add_u32("general.alignment", 48);
         return w.build().bytes;
       },
       Code::BadAlignment},
      {"alignment as i32",
       [] {
         GgufWriter w;
         // The value 32 is valid; the key is refused for its type, which must be u32.
         w.add_i32("general.alignment", 32);
         return w.build().bytes;
       },
       Code::BadAlignment},
      {"n_dims 0", [&] { return with_tensor(raw_f32("t", {}, 4)); }, Code::BadDims},
      {"n_dims 5",
       [&] {
         // A tensor has one to four dimensions, so five is refused even though they hold a single
         // element.
         return with_tensor(raw_f32("t", {1, 1, 1, 1, 1}, 4));
       },
       Code::BadDims},
      {"dimension above 2^63", [&] { return with_tensor(raw_f32("t", {1ull << 63}, 4)); },
       Code::ShapeOverflow},
      {"element count overflows",
       [&] {
         // 2^32 * 2^32 is 2^64, which wraps to 0 elements in 64 bits, so the product must be
         // checked as it is built.
         return with_tensor(raw_f32("t", {1ull << 32, 1ull << 32}, 4));
       },
       Code::ShapeOverflow},
      {"byte count overflows",
       [&] {
         // 2^62 elements still fit in a signed 64-bit count, but at 4 bytes each the size is 2^64
         // and wraps to 0. The byte count needs a check of its own.
         return with_tensor(raw_f32("t", {1ull << 62, 1}, 4));
       },
       Code::ShapeOverflow},
      {"unknown tensor type",
       [&] {
         RawTensor t = raw_f32("t", {32}, 18);
         t.type_id = 2;
         return with_tensor(t);
       },
       Code::UnknownType},
      {"q8_0 row not a whole block",
       [&] {
         // A q8_0 block holds 32 elements in 34 bytes. The data is one whole block, so the row of
         // 16 elements is the fault that must be found.
         RawTensor t = raw_f32("t", {16}, 34);
         t.type_id = 8;
         return with_tensor(t);
       },
       Code::BadShape},
      {"duplicate tensor",
       [&] {
         GgufWriter w;
         w.add_raw_tensor(raw_f32("t", {1}, 4));
         w.add_raw_tensor(raw_f32("t", {1}, 4));
         return w.build().bytes;
       },
       Code::DuplicateTensor},
      {"misaligned offset",
       [&] {
         RawTensor t = raw_f32("t", {4}, 16);
         // 16 is not a multiple of the default alignment, 32.
         t.offset = 16;
         return with_tensor(t);
       },
       Code::Misaligned},
      {"misaligned for alignment 64",
       [&] {
         RawTensor t = raw_f32("t", {4}, 16);
         // 32 would pass under the default alignment; it fails because this file declares 64.
         t.offset = 32;
         return with_tensor(t, 64);
       },
       Code::Misaligned},
      {"tensor past the end",
       [&] {
         RawTensor t = raw_f32("t", {4}, 16);
         // 64 is aligned, so the bounds check has to refuse it.
         t.offset = 64;
         return with_tensor(t);
       },
       Code::TensorOutOfBounds},
      {"tensor larger than the file", [&] { return with_tensor(raw_f32("t", {1u << 20}, 16)); },
       Code::TensorOutOfBounds},
      {"tensor offset near 2^64",
       [&] {
         RawTensor t = raw_f32("t", {4}, 16);
         // This is 2^64 - 32, which is aligned. Adding the start of the data section wraps round
         // to a small number that would look like a position inside the file, so the sum must be
         // checked for overflow.
         t.offset = ~0ull - 31;
         return with_tensor(t);
       },
       Code::TensorOutOfBounds},
      {"tensor info cut short",
       [&] {
         auto img = base();
         // Ten bytes cover the u64 name length, the one-byte name and the first byte of the
         // dimension count.
         img.bytes.resize(img.tensor_info_starts[0] + 10);
         return img.bytes;
       },
       Code::Truncated},
  };
  TempDir dir;
  for (const MalformedCase& c : cases) {
    // The cases share one path. The file opened in the previous round is released at the end of
    // its iteration, before the next image replaces it.
    const fs::path path = write_bytes(dir.file("bad.gguf"), c.make());
    const auto f = GgufFile::open(path);
    // ASSERT and not EXPECT, because the lines below read f.error(), which exists only after a
    // failure.
    ASSERT_FALSE(f) << c.what;
    EXPECT_EQ(f.error().code, c.code) << c.what << ": " << to_string(f.error());
    EXPECT_NE(f.error().detail.find(path.string()), std::string::npos) << c.what;
  }
}

TEST(GgufMalformed, CutAtAnyByteIsRefused) {
  const qv::testing::GgufImage img = every_type_writer(3, 64).build();
  // The first length at which all tensor data is present; what follows is padding.
  const std::size_t needed = img.tensor_data_starts.back() + 48;  // w.bf16 holds 48 bytes
  // This is where the last descriptor starts, not where it ends, so a cut here or earlier leaves
  // at least one descriptor missing.
  const std::size_t header_end = img.tensor_info_starts.back();
  TempDir dir;
  const fs::path path = dir.file("cut.gguf");
  write_bytes(path, img.bytes);
  // The length runs downwards because the file is shortened in place; growing it again would fill
  // the gap with zeros. Testing before the decrement lets the loop include 0 without the unsigned
  // value wrapping.
  for (std::size_t len = img.bytes.size(); len-- > 0;) {
    fs::resize_file(path, len);
    const auto f = GgufFile::open(path);
    if (len >= needed) {
      // Only trailing padding is missing.
      EXPECT_TRUE(f) << "cut at " << len;
      continue;
    }
    ASSERT_FALSE(f) << "cut at " << len;
    if (len <= header_end) {
      EXPECT_EQ(f.error().code, Code::Truncated)
          << "cut at " << len << ": " << to_string(f.error());
      // The error's limit is the length of the shortened file.
      EXPECT_EQ(f.error().limit, len);
    } else {
      // The cut lies inside the last descriptor or somewhere after it, up to the end of the data,
      // so either code is a proper answer.
      EXPECT_TRUE(f.error().code == Code::Truncated || f.error().code == Code::TensorOutOfBounds)
          << "cut at " << len << ": " << to_string(f.error());
    }
  }
}

// Reads everything a successfully opened file offers, through every getter that fits.
void read_everything(const GgufFile& f) {
  // A failed ASSERT here leaves just this function, marks the test as failed and lets the caller
  // go on with its next round.
  for (std::size_t i = 0; i < f.kv_count(); ++i) {
    const std::string_view key = f.key_name(i);
    // The name came from the file's own list, so the lookup must succeed and is dereferenced
    // directly.
    const ValueType type = *f.key_type(key);
    switch (type) {
      case ValueType::String: ASSERT_TRUE(f.get_string(key)); break;
      case ValueType::Array: {
        const ArrayInfo info = *f.array_info(key);
        if (info.element_type == ValueType::String) {
          // The number of elements returned must match the count in the array's header, even when
          // corruption changed that count.
          ASSERT_EQ(f.get_array_string(key)->size(), info.count);
        } else if (info.element_type == ValueType::F64) {
          ASSERT_EQ(f.get_array_f64(key)->size(), info.count);
        } else if (info.element_type == ValueType::U8) {
          ASSERT_EQ(f.get_array_u8(key)->size(), info.count);
        }
        break;
      }
      case ValueType::U64: ASSERT_TRUE(f.get_u64(key)); break;
      default: break;
    }
  }
  for (const TensorInfo& t : f.tensors()) {
    const auto data = f.tensor_data(t);
    ASSERT_GE(data.data(), f.mapping().data());
    // The end may equal the end of the mapping, since the data range is half open.
    ASSERT_LE(data.data() + data.size(), f.mapping().data() + f.mapping().size());
  }
}

TEST(GgufMalformed, RandomCorruptionNeverReadsOutOfBounds) {
  const qv::testing::GgufImage img = every_type_writer(3, 32).build();
  TempDir dir;
  const fs::path path = write_bytes(dir.file("corrupt.gguf"), img.bytes);
  // Corrupt only the header, keys and descriptors: that is where counts and offsets live.
  const std::size_t span = img.data_offset;
  // A fixed seed makes each run repeat the same corruptions. It must not be zero, because the
  // shifts and xors below would then yield zero for ever.
  std::uint64_t state = 0x2545f4914f6cdd1dull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  int opened = 0;
  for (int round = 0; round < 600; ++round) {
    // Each round starts from the intact image, so edits do not pile up.
    std::vector<std::uint8_t> bytes = img.bytes;
    const int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits; ++e) {
      // Two edits may hit the same byte and even cancel out, so a round can leave the header
      // unchanged.
      const std::size_t at = next() % span;
      // Mostly small changes to one byte, sometimes a byte set to 0xff.
      bytes[at] = next() % 4 == 0 ? std::uint8_t{0xff}
                                  : static_cast<std::uint8_t>(bytes[at] ^ (1u << (next() % 8)));
    }
    {
      // Opening for both reading and writing keeps the file's length and the tensor data after
      // span. The inner scope closes the stream, so the bytes are written out before the file is
      // opened for reading.
      std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(span));
    }
    const auto f = GgufFile::open(path);
    if (!f) {
      EXPECT_FALSE(f.error().detail.empty());
      continue;
    }
    ++opened;
    read_everything(*f);
  }
  // Some corruptions hit bytes nothing checks (string contents, values); they still open.
  EXPECT_GT(opened, 0);
  // Together with the check above, this makes sure both outcomes occurred: some files were refused
  // and some were read through.
  EXPECT_LT(opened, 600);
}

TEST(GgufMalformed, OutOfBoundsNamesTheTensorAndItsRange) {
  GgufWriter w;
  w.add_tensor("first", {8}, DType::F32, bytes_of(32, 0));
  w.add_tensor("latent_lm.last", {16}, DType::F32, bytes_of(64, 0));
  const qv::testing::GgufImage img = w.build();
  TempDir dir;
  auto cut = img.bytes;
  // The cut leaves the first tensor whole and keeps 10 of the second one's 64 bytes, so the error
  // must name the second.
  cut.resize(img.tensor_data_starts[1] + 10);
  const auto f = GgufFile::open(write_bytes(dir.file("cut.gguf"), cut));
  ASSERT_FALSE(f);
  const Error& e = f.error();
  EXPECT_EQ(e.code, Code::TensorOutOfBounds);
  EXPECT_EQ(e.subject, "latent_lm.last");
  // begin and end are positions in the file, not offsets within the data section, and end is one
  // past the last byte.
  EXPECT_EQ(e.begin, img.tensor_data_starts[1]);
  EXPECT_EQ(e.end, img.tensor_data_starts[1] + 64);
  EXPECT_EQ(e.limit, cut.size());
  EXPECT_NE(e.detail.find("latent_lm.last"), std::string::npos);
  EXPECT_EQ(code_name(e.code), "QVT_GGUF_TENSOR_OUT_OF_BOUNDS");
}

TEST(GgufMalformed, UnknownTypeNamesTheTensorAndTheTypeId) {
  RawTensor t = raw_f32("codec.x.weight", {32}, 18);
  t.type_id = 2;
  GgufWriter w;
  w.add_raw_tensor(t);
  TempDir dir;
  const auto f = GgufFile::open(write_bytes(dir.file("t.gguf"), w.build().bytes));
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().subject, "codec.x.weight");
  // The name must appear in the message as well as in subject, so a log line alone identifies the
  // tensor.
  EXPECT_NE(f.error().detail.find("codec.x.weight"), std::string::npos);
  EXPECT_NE(f.error().detail.find("type id 2"), std::string::npos) << f.error().detail;
}

TEST(GgufMalformed, UnreadablePathsAreIoErrors) {
  TempDir dir;
  const auto missing = GgufFile::open(dir.file("missing.gguf"));
  ASSERT_FALSE(missing);
  // Io separates a path that cannot be read from a file that opens but is too short, which is
  // Truncated.
  EXPECT_EQ(missing.error().code, Code::Io);
  const auto directory = GgufFile::open(dir.file(""));
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().code, Code::Io);
}


}  // namespace
}  // namespace gguf_malformed_test
}  // namespace qv::voice_native_sys
