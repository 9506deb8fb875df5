// qv/voice_engine/model_files_test.cpp - states of a model file, stamps and removal, on real files.
#include "qv/voice_engine/model_files.hpp"

#include <gtest/gtest.h>

#include "qv/json/strict_reader.hpp"
#include "file_fixture.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_engine/digest.hpp"

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace qv::voice_engine {
namespace model_files_test {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr std::string_view kSha = "2c26b46b68ffc68ff99b453c1d30413413422d706483bfa0f98a5e886266e7ae";  // "foo"

// Digest and size both belong to the text "foo", so a test that writes other content has to expect
// a mismatch.
voice_core::CatalogFile entry() {
  return voice_core::CatalogFile{"es.fast.model", "m.gguf", "https://x/y", std::string(kSha), 3, "MIT", "A"};
}

// A model file "foo" with its stamp.
void stamp_it(const fs::path& dir) {
  write_file(dir / "m.gguf", "foo");
  // The file must be written first, because the stamp records its size and modification time.
  ASSERT_TRUE(write_stamp(dir / "m.gguf", kSha));
}

TEST(ModelFilesTest, StateTable) {
  struct Case {
    std::string what;
    void (*arrange)(const fs::path& dir);
    ModelFileState state;
    std::uint64_t bytes;
    // The qualified name is needed because this member has the same name as the function and hides
    // it. Cases that leave it out use the normal entry.
    voice_core::CatalogFile (*entry)() = &model_files_test::entry;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const fs::path&) {}, ModelFileState::Missing, 0},
      {"empty partial", [](const fs::path& d) { write_file(d / "m.gguf.part", ""); }, ModelFileState::Partial, 0},
      {"partial", [](const fs::path& d) { write_file(d / "m.gguf.part", "fo"); }, ModelFileState::Partial, 2},
      {"right size, no stamp", [](const fs::path& d) { write_file(d / "m.gguf", "foo"); }, ModelFileState::Unverified, 3},
      {"stamped", [](const fs::path& d) { stamp_it(d); }, ModelFileState::Ready, 3},
      {"stamped, file beats partial", [](const fs::path& d) {
         // With both files present the partial one is ignored, in the state as well as in the byte
         // count.
         stamp_it(d);
         write_file(d / "m.gguf.part", "x");
       }, ModelFileState::Ready, 3},
      {"modification time changed", [](const fs::path& d) {
         stamp_it(d);
         // The content is untouched, yet the time no longer matches the stamp, so the file has to
         // be verified again.
         fs::last_write_time(d / "m.gguf", fs::last_write_time(d / "m.gguf") + std::chrono::seconds(5));
       }, ModelFileState::Unverified, 3},
      {"upper-case stamp digest", [](const fs::path& d) {
         write_file(d / "m.gguf", "foo");
         std::string upper(kSha);
         // The cast to unsigned char is the usual guard for toupper, which is undefined for
         // negative values. The stamp is written with the digest as given, and reading it back
         // compares case exactly.
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         ASSERT_TRUE(write_stamp(d / "m.gguf", upper));
       }, ModelFileState::Unverified, 3},
      {"one byte short, stamped before", [](const fs::path& d) {
         stamp_it(d);
         // Size is judged before the stamp: two bytes instead of three make the file Corrupt,
         // where a stale stamp alone would make it Unverified.
         write_file(d / "m.gguf", "fo");
       }, ModelFileState::Corrupt, 2},
      {"one byte long", [](const fs::path& d) { write_file(d / "m.gguf", "fooo"); }, ModelFileState::Corrupt, 4},
      {"stamp as an array", [](const fs::path& d) {
         write_file(d / "m.gguf", "foo");
         const auto facts = file_facts(d / "m.gguf");
         // The array form has no keys, so order matters: digest, size, modification time.
         write_file(d / "m.gguf.ok", "[\"" + std::string(kSha) + "\",3," + std::to_string(facts->mtime_ms) + "]");
       }, ModelFileState::Ready, 3},
      {"stamp with an extra key", [](const fs::path& d) {
         write_file(d / "m.gguf", "foo");
         const auto facts = file_facts(d / "m.gguf");
         // Keys may come in any order, an unknown key is ignored, and white space after the object
         // is accepted.
         write_file(d / "m.gguf.ok", R"({"x":1,"mtime_ms":)" + std::to_string(facts->mtime_ms) + R"(,"size":3,"sha256":")" +
                                         std::string(kSha) + "\"} \n");
       }, ModelFileState::Ready, 3},
      {"stamp followed by text", [](const fs::path& d) {
         stamp_it(d);
         // Unlike trailing white space, a single other character after the object voids the stamp.
         write_file(d / "m.gguf.ok", read_file(d / "m.gguf.ok") + "x");
       }, ModelFileState::Unverified, 3},
      {"stamp with a repeated key", [](const fs::path& d) {
         stamp_it(d);
         std::string text = read_file(d / "m.gguf.ok");
         // Position 1 is just after the opening brace. The repeated size has the same value, so it
         // is the repetition itself that voids the stamp.
         text.insert(1, R"("size":3,)");
         write_file(d / "m.gguf.ok", text);
       }, ModelFileState::Unverified, 3},
      {"stamp cut short", [](const fs::path& d) {
         stamp_it(d);
         const std::string text = read_file(d / "m.gguf.ok");
         // Removes the closing brace and the last two digits of the time.
         write_file(d / "m.gguf.ok", text.substr(0, text.size() - 3));
       }, ModelFileState::Unverified, 3},
      {"model path is a folder", [](const fs::path& d) { fs::create_directory(d / "m.gguf"); }, ModelFileState::Missing, 0},
      {"digest of 63 characters", [](const fs::path& d) { stamp_it(d); }, ModelFileState::Missing, 0, [] {
         auto e = entry();
         // A digest of the wrong length makes the entry itself unusable, so the state is Missing
         // with 0 bytes although a stamped file is there.
         e.sha256.pop_back();
         return e;
       }},
  };
  for (const Case& c : cases) {
    qv::testing::TempFolder dir("qv-voice-engine-");
    c.arrange(dir.path());
    const voice_core::CatalogFile e = c.entry();
    const ModelFileStatus status = verify_model(dir.path(), e);
    // Comparing names instead of enum values makes a failure print readable words.
    EXPECT_EQ(model_file_state_name(status.state), model_file_state_name(c.state)) << c.what;
    EXPECT_EQ(status.bytes, c.bytes) << c.what;
    EXPECT_EQ(status.id, e.id);
    EXPECT_EQ(status.size, e.size);
    // Ready is the only state that model_ok accepts; Unverified is not enough even when the bytes
    // are right.
    EXPECT_EQ(model_ok(dir.path(), e), c.state == ModelFileState::Ready) << c.what;
  }
}

TEST(ModelFilesTest, StampFormAndErrors) {
  qv::testing::TempFolder dir("qv-voice-engine-");
  write_file(dir / "m.gguf", "foo");
  ASSERT_TRUE(write_stamp(dir / "m.gguf", kSha));
  const auto facts = file_facts(dir / "m.gguf");
  ASSERT_TRUE(facts);
  // Shows that the time is in milliseconds: a present time in seconds would be about a thousand
  // times smaller and fall below this floor.
  EXPECT_GT(facts->mtime_ms, 1'600'000'000'000ULL);
  // Fixes the written form exactly: key order, no spaces and no final newline, although reading is
  // more lenient.
  EXPECT_EQ(read_file(dir / "m.gguf.ok"), R"({"sha256":")" + std::string(kSha) + R"(","size":3,"mtime_ms":)" +
                                               std::to_string(facts->mtime_ms) + "}");
  EXPECT_EQ(sha256_hex("foo"), kSha);
  EXPECT_EQ(stamp_path(dir / "m.gguf"), dir / "m.gguf.ok");
  EXPECT_EQ(part_path(dir.path(), entry()), dir / "m.gguf.part");

  EXPECT_EQ(write_stamp(dir / "none.gguf", kSha).error().display(), "error de archivos: sin archivo");
  fs::create_directory(dir / "folder");
  // A folder is treated like a missing file, with the same message.
  EXPECT_EQ(write_stamp(dir / "folder", kSha).error().display(), "error de archivos: sin archivo");
  fs::create_directory(dir / "blocked.gguf.ok");  // the stamp's place is taken
  write_file(dir / "blocked.gguf", "foo");
  EXPECT_EQ(write_stamp(dir / "blocked.gguf", kSha).error().code(), voice_core::Code::Io);
}

TEST(ModelFilesTest, RemoveModelFiles) {
  qv::testing::TempFolder dir("qv-voice-engine-");
  EXPECT_TRUE(remove_model_files(dir.path(), entry()));  // none of the three files

  write_file(dir / "m.gguf", "foo");
  // The stamp's content does not matter for removal, so an empty object will do.
  write_file(dir / "m.gguf.ok", "{}");
  write_file(dir / "m.gguf.part", "f");
  // A neighbour outside the entry's three files, which has to survive.
  write_file(dir / "other.gguf", "keep");
  ASSERT_TRUE(remove_model_files(dir.path(), entry()));
  EXPECT_FALSE(fs::exists(dir / "m.gguf"));
  EXPECT_FALSE(fs::exists(dir / "m.gguf.ok"));
  EXPECT_FALSE(fs::exists(dir / "m.gguf.part"));
  EXPECT_TRUE(fs::exists(dir / "other.gguf"));

  // A model path that cannot be removed stops before the partial file; the stamp is gone first.
  write_file(dir / "m.gguf.ok", "{}");
  fs::create_directory(dir / "m.gguf");
  // A folder with something in it cannot be removed by a plain remove, which forces the failure in
  // the middle of the sequence.
  write_file(dir / "m.gguf" / "inside", "x");
  write_file(dir / "m.gguf.part", "f");
  const auto failed = remove_model_files(dir.path(), entry());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), voice_core::Code::Io);
  // With the stamp gone first, a removal that stops halfway cannot leave a model that still counts
  // as Ready.
  EXPECT_FALSE(fs::exists(dir / "m.gguf.ok"));
  EXPECT_TRUE(fs::exists(dir / "m.gguf.part"));

  auto unsafe = entry();
  // The name points outside the folder, so it is refused as invalid input rather than reported as
  // a file error.
  unsafe.file = "../m.gguf";
  write_file(dir / "kept", "x");
  EXPECT_EQ(remove_model_files(dir.path(), unsafe).error().code(), voice_core::Code::InvalidInput);
}

}  // namespace
}  // namespace model_files_test
}  // namespace qv::voice_engine
