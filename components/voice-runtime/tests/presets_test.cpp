// Tests of the presets file and its store.
#include "qv/voice_runtime/presets.hpp"

#include "qv/testing/temp_folder.hpp"
#include "qv/voice_runtime/json_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace qv::voice_runtime {
namespace presets_test {
namespace {

using voice_core::Lang;

// The expected file, compared byte for byte, so key order, two-space indentation and explicit null
// for unset optional fields are all part of the format. The literal ends right after the closing
// brace because the writer adds no final newline.
constexpr std::string_view kGolden = R"({
  "schema": 1,
  "active": "preset-voz-1700000000000",
  "presets": [
    {
      "id": "preset-voz-1700000000000",
      "name": "Voz",
      "lang": "en",
      "voice": "builtin:en:x",
      "speed": 1.0,
      "volume": 0.8,
      "quality": "high",
      "enhance": false,
      "master": {
        "highpass": true,
        "deesser": true,
        "compressor": true,
        "gain_db": -3.5,
        "limiter": true
      },
      "gain_for": null,
      "emojis": null,
      "moderation": null,
      "created_at_ms": 1700000000000,
      "updated_at_ms": 1700000000001
    }
  ]
})";

// Opens in binary mode so no newline translation can hide a byte difference. A file that can't be
// opened gives an empty string rather than a failure.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, so the
// calling test carries on after recording the failure.
void put(const std::filesystem::path& path, std::string_view text) { ASSERT_TRUE(write_file_replacing(path, text)); }

VoicePreset golden_preset() {
  // Speed, volume and the highpass, compressor and limiter flags are left as new_preset sets them,
  // so a change to those defaults also breaks the golden comparison.
  VoicePreset preset = new_preset("Voz", Lang::En, "builtin:en:x");
  // The id and, further down, both timestamps are overwritten with fixed values; otherwise the
  // written bytes could not be compared with a constant.
  preset.id = "preset-voz-1700000000000";
  preset.quality = voice_core::Quality::High;
  preset.enhance = false;
  preset.master.deesser = true;
  // -3.5 has an exact binary form, so it prints as -3.5 and compares equal after the round trip.
  preset.master.gain_db = -3.5F;
  preset.created_at_ms = 1700000000000;
  preset.updated_at_ms = 1700000000001;
  return preset;
}

TEST(PresetsFileTest, WritesTheGoldenFileByteForByteAndReadsItBack) {
  testing::TempFolder folder("qv-presets-");
  const auto path = folder / "data" / "presets.json";
  const PresetList list{.schema = 1, .active = golden_preset().id, .presets = {golden_preset()}};
  // The "data" folder does not exist yet, so the write has to create it as well as the file.
  ASSERT_TRUE(write_presets_file(path, list));
  EXPECT_EQ(slurp(path), kGolden);
  // Writing goes through a sibling .tmp file, which must be gone once the write has succeeded.
  EXPECT_FALSE(std::filesystem::exists(folder / "data" / "presets.json.tmp"));
  struct stat info {};
  ASSERT_EQ(::stat((folder / "data").c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: the created folder is open to
  // its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  EXPECT_EQ(read_presets_file(path).value(), list);
}

TEST(PresetsFileTest, AbsentKeysTakeTheDefaultPreset) {
  testing::TempFolder folder("qv-presets-");
  const auto path = folder / "presets.json";
  // Three shapes of preset: an empty object, an object with a partly filled nested master, and an
  // array read by position, where the first element is the id and the third the language.
  put(path, R"({"presets": [{}, {"master": {"deesser": true}}, ["a", "b", "pt"]]})");
  const auto list = read_presets_file(path).value();
  // A file without a schema key reads as schema 0, while a store with no file at all reports
  // schema 1.
  EXPECT_EQ(list.schema, 0U);
  EXPECT_FALSE(list.active.has_value());
  ASSERT_EQ(list.presets.size(), 3U);
  EXPECT_EQ(list.presets[0], default_preset());
  EXPECT_EQ(list.presets[0].voice, default_spanish_voice_id());
  EXPECT_EQ(list.presets[0].master, default_master());
  voice_dsp::MasterConfig deesser = default_master();
  // The expected value starts from the default master and changes one flag, which shows that a
  // partial master is filled in key by key and the other settings are not zeroed.
  deesser.deesser = true;
  EXPECT_EQ(list.presets[1].master, deesser);
  EXPECT_EQ(list.presets[2].id, "a");
  EXPECT_EQ(list.presets[2].lang, Lang::Pt);
  EXPECT_EQ(list.presets[2].volume, 0.8F);
}

TEST(PresetsFileTest, SchemaUnknownAndRepeatedKeys) {
  testing::TempFolder folder("qv-presets-");
  const auto path = folder / "presets.json";
  put(path, R"({"schema": 7, "extra": [1], "presets": [{"id": "a", "mystery": true}]})");
  // Reading and writing back keeps the schema number as found, 7 here, without raising or lowering
  // it. Unknown keys are accepted on reading and lost on writing, at the top level and inside a
  // preset alike.
  ASSERT_TRUE(write_presets_file(path, read_presets_file(path).value()));
  const std::string rewritten = slurp(path);
  EXPECT_NE(rewritten.find("\"schema\": 7"), std::string::npos);
  EXPECT_EQ(rewritten.find("extra"), std::string::npos);
  EXPECT_EQ(rewritten.find("mystery"), std::string::npos);
  EXPECT_EQ(rewritten.back(), '}');

  // The missing schema becomes 0 in memory, and the rewrite then stores that 0 explicitly.
  put(path, R"({"presets": []})");
  ASSERT_TRUE(write_presets_file(path, read_presets_file(path).value()));
  EXPECT_NE(slurp(path).find("\"schema\": 0"), std::string::npos);

  // A repeated known key refuses the whole file instead of letting the last value win. The error
  // detail begins with the path, so the message tells which file is at fault.
  put(path, R"({"presets": [{"id": "a", "id": "b"}]})");
  auto refused = read_presets_file(path);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), voice_core::Code::Io);
  EXPECT_EQ(refused.error().detail(), path.string() + ": duplicate field `id`");

  // An unknown value for a known key is an error, unlike an unknown key, and one such preset makes
  // the whole list unreadable.
  put(path, R"({"presets": [{"quality": "ultra"}]})");
  EXPECT_FALSE(read_presets_file(path).has_value());
}

TEST(PresetStoreTest, LookupsAndABrokenLock) {
  testing::TempFolder folder("qv-presets-");
  PresetStore store{.path = folder / "presets.json"};

  // No file has been written yet: that counts as an empty list, not as a read error.
  const auto empty = list_presets(store).value();
  EXPECT_EQ(empty, (PresetList{.schema = 1, .active = std::nullopt, .presets = {}}));
  auto missing = find_preset(store, "abc");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "entrada inválida: perfil de lectura inexistente: abc");

  put(store.path, R"({"active": "gone", "presets": [{"id": "abc"}]})");
  EXPECT_EQ(find_preset(store, "abc").value().id, "abc");
  // Ids are compared exactly, so a leading space is enough to miss.
  EXPECT_FALSE(find_preset(store, " abc").has_value());
  EXPECT_EQ(stored_active_preset(store).value(), std::nullopt);  // a dangling active is no error
  put(store.path, R"({"active": "abc", "presets": [{"id": "abc"}]})");
  EXPECT_EQ(stored_active_preset(store).value()->id, "abc");

  // The copy shares the lock with the original, which is why an exception thrown under store.lock
  // below also shows up in calls made through the copy.
  const PresetStore copy = store;
  EXPECT_THROW((void)store.lock->with([](std::monostate&) -> int { throw std::runtime_error("crash"); }),
               std::runtime_error);
  // The file still holds the valid "abc" list, so these errors come from the lock alone. After an
  // exception has left the locked section, all three reading calls report Io.
  for (const auto& failed :
       {list_presets(copy).error(), find_preset(copy, "abc").error(), stored_active_preset(copy).error()}) {
    EXPECT_EQ(failed.code(), voice_core::Code::Io);
    EXPECT_EQ(failed.detail(), "perfiles de lectura: lock envenenado");
  }
}

TEST(JsonFileTest, AFailedRenameLeavesNoTemporaryAndTheOldFile) {
  testing::TempFolder folder("qv-presets-");
  const auto target = folder / "presets.json";
  std::filesystem::create_directory(target);  // a folder cannot be replaced by a file
  auto failed = write_file_replacing(target, "{}");
  ASSERT_FALSE(failed.has_value());
  // The detail names the temporary file, an arrow and the target. Only this prefix is compared;
  // the text that follows it is left open.
  EXPECT_TRUE(failed.error().detail().starts_with((folder / "presets.json.tmp").string() + " → " + target.string()));
  EXPECT_FALSE(std::filesystem::exists(folder / "presets.json.tmp"));
  EXPECT_TRUE(std::filesystem::is_directory(target));
}

}  // namespace
}  // namespace presets_test
}  // namespace qv::voice_runtime
