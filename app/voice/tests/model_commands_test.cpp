// tests/model_commands_test.cpp - language downloads from the fake cloud, their cancellation,
// the language status and the deletion of a language's files.
#include "voice/commands/models.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "voice_harness.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_core/deployment.hpp"
#include "qv/voice_engine/digest.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"

namespace qv::app::voice {
namespace model_commands_test {
namespace {

using voice_core::Code;
using voice_core::Lang;
using voice_core::VoiceError;

// Serves a small catalogue and its files from a fake cloud and runs the language commands on a
// started runtime. The fixture writes the catalogue and registers the files first; start() then
// loads that catalogue, and the commands download, cancel, report or delete packs in the models
// folder. Results are checked in three places: the command's answer, the files on disk and the
// events the runtime sent. One voices file has a name shared by two languages, which the deletion
// test depends on.
const std::string kModel(3000, 'M');
// The sizes differ so that byte counts show which files were counted: the Spanish pack is 3000 +
// 1500 = 4500, the English one 2500 + 1500 = 4000.
const std::string kVoices(1500, 'V');
const std::string kEnglish(2500, 'E');

json::Value file_entry(const std::string& id, const std::string& file, const std::string& content,
                       const std::string& kind, const std::string& lang) {
  // The hash and size are computed from the same text the fake cloud serves, so a finished
  // download matches its catalogue entry.
  return {{"id", id},
          {"file", file},
          {"url", "https://" + std::string(voice_core::deployment().cdn_host) + "/m/" + file},
          {"sha256", voice_engine::sha256_hex(content)},
          {"size", content.size()},
          {"license", "apache-2.0"},
          {"attribution", "Ejemplo"},
          {"kind", kind},
          {"lang", lang}};
}

// The built-in catalogue's voices file of Spanish: a name another language may share.
std::string builtin_spanish_voices_file() {
  for (const auto* model : voice_core::build_builtin_catalog().models_for(Lang::Es)) {
    if (model->kind == voice_core::ModelKind::TtsVoices) return model->file.file;
  }
  return {};
}

// Spanish "fast" and English "fast"; English's voices file has the built-in Spanish voices file's name.
std::string served_catalog(const std::string& model_file = "es-fast.gguf") {
  json::Value catalog = json::Value::parse(voice_runtime::fakes::runtime_catalog());
  // Replaces the whole model list of the base catalogue, while the language list below is only
  // extended.
  catalog["models"] = json::Value::array({
      file_entry("es.fast.model", model_file, kModel, "tts_model", "es"),
      file_entry("es.fast.voices", "es-fast-voices.bin", kVoices, "tts_voices", "es"),
      file_entry("en.fast.model", "en-fast.gguf", kEnglish, "tts_model", "en"),
      file_entry("en.fast.voices", builtin_spanish_voices_file(), kVoices, "tts_voices", "en"),
  });
  // English is appended after Spanish, so the tests find Spanish at index 0 and English at index
  // 1.
  catalog["languages"].push_back(
      {{"code", "en"},
       {"name", "English"},
       {"enabled", true},
       {"packs", {{{"quality", "fast"}, {"model", "en.fast.model"}, {"voices", "en.fast.voices"}}}}});
  return catalog.dump(2);
}

class ModelCommands : public testing::CommandFixture {
 protected:
  ModelCommands() {
    // The base fixture has already been built at this point; clearing its models makes both
    // languages begin as not downloaded.
    std::filesystem::remove_all(data_dir() / "models");
    std::ofstream(data_dir() / "catalog.json") << served_catalog();
    // Sends model requests to the fake cloud instead of the host named in the catalogue's
    // addresses. Like the catalogue file, it is set before a test calls start().
    model_base_url_ = cloud_.base_url();
    cloud_.on("GET", "/m/es-fast.gguf").reply_ranged(kModel);
    cloud_.on("GET", "/m/es-fast-voices.bin").reply_ranged(kVoices);
    cloud_.on("GET", "/m/en-fast.gguf").reply_ranged(kEnglish);
    cloud_.on("GET", "/m/" + builtin_spanish_voices_file()).reply_ranged(kVoices);
  }

  [[nodiscard]] std::filesystem::path models() const { return data_dir() / "models"; }
  [[nodiscard]] std::size_t status_events() const {
    std::size_t count = 0;
    for (const auto& event : runtime_events_->events()) count += event.kind() == voice_runtime::EventKind::Status ? 1 : 0;
    return count;
  }
  [[nodiscard]] std::vector<voice_runtime::DownloadProgress> downloads() const {
    std::vector<voice_runtime::DownloadProgress> out;
    for (const auto& event : runtime_events_->events()) {
      // Other event kinds are passed over, and the order of sending is kept.
      if (const auto* progress = std::get_if<voice_runtime::DownloadProgress>(&event.payload)) out.push_back(*progress);
    }
    return out;
  }

  qv::testing::FakeCloud cloud_;
};

TEST_F(ModelCommands, ADownloadFetchesThePackOfTheConfiguredQuality) {
  RuntimeHandle runtime = start();
  auto before = json::to_sorted(voice_languages(*runtime).value());
  ASSERT_EQ(before.size(), 2U);
  EXPECT_EQ(before[0]["state"], "not_downloaded");
  EXPECT_EQ(before[0]["remaining_bytes"], kModel.size() + kVoices.size());

  // Returns only when the download has ended. Without a quality it takes the configured one, here
  // "fast".
  auto status = voice_language_download(*runtime, {Lang::Es, std::nullopt});
  ASSERT_TRUE(status.has_value()) << status.error().display();
  const json::Value answer = json::to_sorted(*status);
  EXPECT_EQ(answer["quality"], "fast");
  EXPECT_EQ(answer["state"], "ready");
  EXPECT_EQ(answer["remaining_bytes"], 0);
  EXPECT_EQ(answer["files"][0]["state"], "ready");
  // One status event for the whole pack, although two files were fetched.
  EXPECT_EQ(status_events(), 1U);
  const auto progress = downloads();
  ASSERT_FALSE(progress.empty());
  // The pack counters run across both files and end at 4500 of 4500.
  EXPECT_EQ(progress.back().pack_received, kModel.size() + kVoices.size());
  EXPECT_EQ(progress.back().pack_total, kModel.size() + kVoices.size());
  EXPECT_EQ(progress.back().lang, Lang::Es);
  EXPECT_EQ(progress.front().file, "es-fast.gguf") << "the model file first";

  auto unoffered = voice_language_download(*runtime, {Lang::Es, voice_core::Quality::High});
  ASSERT_FALSE(unoffered.has_value());
  EXPECT_EQ(unoffered.error(), VoiceError(Code::InvalidInput, "el catálogo no ofrece es en calidad high"));
  EXPECT_FALSE(voice_runtime::is_downloading(*runtime->models().downloads, Lang::Es)) << "the entry always goes";
  // Asking for the status of a pack that is not offered is no error: it gives "unavailable" with
  // no files and zero bytes.
  const json::Value high = json::to_sorted(voice_runtime::language_status_json(voice_runtime::language_status(
      *runtime->catalog(), models(), *runtime->models().downloads, Lang::Es, voice_core::Quality::High)));
  EXPECT_EQ(high["state"], "unavailable");
  EXPECT_TRUE(high["files"].empty());
  EXPECT_EQ(high["download_bytes"], 0);
}

TEST_F(ModelCommands, OneDownloadPerLanguageAndCancelStopsIt) {
  // Takes the place of the fixture's reply for this file. The stall keeps the Spanish download
  // open while the rest of the test acts on it.
  cloud_.on("GET", "/m/es-fast.gguf").reply_ranged(kModel).stall_after(100, 3000);
  RuntimeHandle runtime = start();
  // Cancelling when nothing is running succeeds and answers false.
  EXPECT_EQ(voice_language_cancel(*runtime, {Lang::Es}).value()["cancelled"], false);

  // Written by the thread below, so it may be read only after join.
  std::expected<json::OrderedValue, VoiceError> first = json::OrderedValue();
  // The command blocks until its download ends, so it needs its own thread for the test to go on.
  std::thread running([&] { first = voice_language_download(*runtime, {Lang::Es, std::nullopt}); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits until the download is registered: before that, a second request would not be refused and
  // a cancel would find nothing. The time limit keeps the loop from running forever.
  while (!voice_runtime::is_downloading(*runtime->models().downloads, Lang::Es) &&
         std::chrono::steady_clock::now() < limit) {
    std::this_thread::yield();
  }
  // The catalogue has no High pack for Spanish, yet that request gets the same "already
  // downloading" error, so the running download is checked before the offer.
  for (auto quality : {std::optional<voice_core::Quality>(), std::optional(voice_core::Quality::High)}) {
    auto second = voice_language_download(*runtime, {Lang::Es, quality});
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), VoiceError(Code::Download, "es ya se está descargando"));
  }
  // Downloads are tracked per language: English finishes while Spanish is still stalled.
  auto english = voice_language_download(*runtime, {Lang::En, std::nullopt});
  ASSERT_TRUE(english.has_value()) << english.error().display();
  EXPECT_EQ(json::to_sorted(*english)["state"], "ready");

  EXPECT_EQ(voice_language_cancel(*runtime, {Lang::Es}).value()["cancelled"], true);
  running.join();
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().code(), Code::Cancelled);
  // A cancelled download also gives up its entry, so the language can be requested again.
  EXPECT_FALSE(voice_runtime::is_downloading(*runtime->models().downloads, Lang::Es));
}

TEST_F(ModelCommands, DeletingCountsOnlyTheBytesItRemovesAndKeepsSharedFiles) {
  RuntimeHandle runtime = start();
  // A language that the catalogue does not list is accepted and frees nothing.
  EXPECT_EQ(voice_language_delete(*runtime, {Lang::De}).value()["freed_bytes"], 0) << "nothing on disk";

  ASSERT_TRUE(voice_language_download(*runtime, {Lang::En, std::nullopt}).has_value());
  const std::filesystem::path shared = models() / builtin_spanish_voices_file();
  ASSERT_TRUE(std::filesystem::exists(shared));
  // A .part file is an unfinished download, and its 1200 bytes count as already fetched.
  std::ofstream(models() / "es-fast.gguf.part") << std::string(1200, 'M');
  const json::Value partial = json::to_sorted(voice_languages(*runtime).value())[0];
  EXPECT_EQ(partial["state"], "partial");
  EXPECT_EQ(partial["files"][0]["state"], "partial");
  EXPECT_EQ(partial["files"][0]["bytes"], 1200);
  // 3000 - 1200 + 1500 = 3300 bytes are still to come.
  EXPECT_EQ(partial["remaining_bytes"], kModel.size() - 1200 + kVoices.size());

  // The English download has already sent a status event, so the deletion is measured from this
  // count.
  const std::size_t events = status_events();
  auto freed = voice_language_delete(*runtime, {Lang::Es});
  ASSERT_TRUE(freed.has_value()) << freed.error().display();
  EXPECT_EQ((*freed)["freed_bytes"], 1200) << "the partial bytes; the shared voices file is not Spanish's to delete";
  EXPECT_FALSE(std::filesystem::exists(models() / "es-fast.gguf.part"));
  EXPECT_TRUE(std::filesystem::exists(shared)) << "English's pack lists it";
  EXPECT_EQ(json::to_sorted(voice_languages(*runtime).value())[1]["state"], "ready");
  EXPECT_EQ(status_events(), events + 1);

  auto english = voice_language_delete(*runtime, {Lang::En});
  ASSERT_TRUE(english.has_value());
  // English has 4000 bytes on disk, but only the 2500 of its model are freed; the 1500 of the
  // shared voices file stay.
  EXPECT_EQ((*english)["freed_bytes"], kEnglish.size()) << "the built-in Spanish pack lists the shared file";
  EXPECT_FALSE(std::filesystem::exists(models() / "en-fast.gguf"));
  EXPECT_TRUE(std::filesystem::exists(shared));
}

TEST_F(ModelCommands, ACachedCatalogueNamingPathsIsNotUsed) {
  // Overwrites the fixture's catalogue before start() reads it. Seen from the models folder, this
  // name leads to escape.gguf in the data folder, where the next line puts a file.
  std::ofstream(data_dir() / "catalog.json") << served_catalog("../escape.gguf");
  std::ofstream(data_dir() / "escape.gguf") << "keep me";
  RuntimeHandle runtime = start();
  const json::Value state = json::to_sorted(voice_models_status(*runtime).value())["catalog"];
  // One such name discards the whole cached catalogue, and the built-in one is used in its place.
  EXPECT_EQ(state["origin"], "builtin");
  ASSERT_TRUE(voice_language_delete(*runtime, {Lang::Es}).has_value());
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "escape.gguf"));
}

TEST_F(ModelCommands, TheModelsStatusHasTheLanguagesTheRecognitionFileAndTheCatalogue) {
  RuntimeHandle runtime = start();
  const json::OrderedValue status = voice_models_status(*runtime).value();
  // The first 14 characters are enough to show that languages is the first key and holds a list.
  EXPECT_EQ(json::to_text(status).substr(0, 14), R"({"languages":[)");
  EXPECT_EQ(status["languages"].size(), 2U);
  EXPECT_EQ(status["asr"]["id"], "asr.base");
  // Shows that the catalogue file written by the fixture was accepted, unlike the one in the test
  // above.
  EXPECT_EQ(status["catalog"]["origin"], "cache");
  EXPECT_EQ(status["catalog"]["languages"], 2);
}

}  // namespace
}  // namespace model_commands_test
}  // namespace qv::app::voice
