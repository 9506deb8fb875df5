// tests/reader_commands_test.cpp - say, the reader controls and the reader settings commands.
#include "voice/commands/reader.hpp"

#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "qv/json/strict_reader.hpp"
#include "voice/preview.hpp"

namespace qv::app::voice {
namespace reader_commands_test {
namespace {

// Takes a piece of text rather than a char because "á" is two bytes in UTF-8: 300 repeats are 300
// characters but 600 bytes.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// Both helpers go through run(), which carries a command to its answer. Tests that expect bad
// arguments call json::read_text directly, because such input is refused before a command exists
// to run.
class ReaderCommands : public test::CommandFixture {
 protected:
  CommandResult<json::OrderedValue> say(std::string text, std::optional<voice_core::Lang> lang = std::nullopt) {
    // Held in a local so that the arguments last until run() has the answer.
    const SayArgs args{std::move(text), lang};
    return run(voice_say(runtime_, service_, args));
  }
  CommandResult<json::OrderedValue> set(std::string_view args_json) {
    // Text goes through the same argument reading as a command payload, so payloads given to this
    // helper are meant to be valid.
    auto args = json::read_text<ReaderSetArgs>(args_json);
    EXPECT_TRUE(args.has_value()) << args.error().message;
    settings::SettingsRepository table = repo();
    return run(voice_reader_set(runtime_, service_, table, std::move(*args)));
  }
};

TEST_F(ReaderCommands, SayCountsCharactersAndNeedsARuntimeButNotAnEnabledReader) {
  EXPECT_EQ(say("hola").error().code, "VOICE_ENGINE_INIT") << "no runtime yet";
  start();  // the reader is off by default
  // The limit of 300 counts characters after trimming. The second case has 303 with its spaces and
  // newline and is still accepted, while 301 letters are refused, as is text that is empty or
  // blank.
  const struct {
    std::string text;
    const char* code;  // none: accepted
  } cases[] = {
      {repeated("á", 300), nullptr},
      {std::string("  ").append(repeated("é", 300)).append("\n"), nullptr},
      {repeated("a", 301), "VOICE_INVALID_INPUT"},
      {" \t\n ", "VOICE_INVALID_INPUT"},
      {"", "VOICE_INVALID_INPUT"},
  };
  for (const auto& c : cases) {
    const auto answer = say(c.text);
    if (c.code == nullptr) {
      EXPECT_EQ(answer.value(), true) << c.text.size();
    } else {
      ASSERT_FALSE(answer.has_value()) << c.text.size();
      EXPECT_EQ(answer.error().code, c.code);
    }
  }
  EXPECT_EQ(say(" hola ", voice_core::Lang::En).value(), true);
  // Language codes must match exactly: upper case, a region suffix and an unknown code all fail
  // while the arguments are read.
  for (const char* lang : {R"("ES")", R"("es-MX")", R"("xx")"}) {
    const std::string args = std::string(R"({"text": "hola", "lang": )") + lang + "}";
    EXPECT_FALSE(json::read_text<SayArgs>(args).has_value()) << lang;
  }
  EXPECT_TRUE(json::read_text<SayArgs>(R"({"text": "hola", "lang": null})").value().lang == std::nullopt);
  // A language may also come as an object with the code as its one key and null as its value.
  EXPECT_EQ(json::read_text<SayArgs>(R"({"text": "hola", "lang": {"pt": null}})").value().lang, voice_core::Lang::Pt);
}

TEST_F(ReaderCommands, SkipStopsAPreviewEvenWithoutARuntimeAndTheControlsAnswerNull) {
  // begin() stands for a playing preview. Skip must cancel it before reporting that there is no
  // runtime, so one call has both an effect and an error.
  const voice_runtime::CancelFlag preview = service_->preview_cancel().begin();
  const auto skipped = run(voice_reader_control(runtime_, service_, ReaderControl::Skip));
  EXPECT_TRUE(preview.cancelled()) << "the playing preview was stopped";
  ASSERT_FALSE(skipped.has_value());
  EXPECT_EQ(skipped.error().code, "VOICE_ENGINE_INIT");

  RuntimeHandle running = start();
  EXPECT_TRUE(run(voice_reader_control(runtime_, service_, ReaderControl::Pause)).value().is_null());
  EXPECT_TRUE(running->reader_shared()->paused.load()) << "paused before the planner read the message";
  EXPECT_TRUE(run(voice_reader_control(runtime_, service_, ReaderControl::Resume)).value().is_null());
  EXPECT_FALSE(running->reader_shared()->paused.load());
  EXPECT_TRUE(run(voice_reader_control(runtime_, service_, ReaderControl::Skip)).value().is_null()) << "nothing in flight";
  EXPECT_TRUE(run(voice_reader_control(runtime_, service_, ReaderControl::Clear)).value().is_null());
}

TEST_F(ReaderCommands, SetReadsLikeTheStoredRecordSavesAndGetAnswersTheSame) {
  start();
  // Empty settings are a full record with defaults filled in, and what is stored is their
  // normalised form.
  const json::OrderedValue defaults = set(R"({"settings": {}})").value();
  EXPECT_EQ(test::keys_of(defaults), (std::vector<std::string>{"reader", "voices", "output", "input", "volume", "device",
                                                               "quality", "quality_auto", "enroll"}));
  EXPECT_EQ(defaults["reader"]["enabled"], false);
  // 0.8F widened to a double is about 0.80000001, so the expected number is built from the float
  // too.
  EXPECT_EQ(defaults["volume"], json::f32(0.8F));
  EXPECT_EQ(defaults["quality"], "fast");
  EXPECT_EQ(stored_settings(), VoicePrefs::normalize(VoicePrefs::defaults()));

  // The older only_subscribers flag is still read, but it is turned into an audience of
  // subscribers and moderators and does not appear in the answer.
  const json::OrderedValue audience = set(R"({"settings": {"reader": {"only_subscribers": true}, "volume": 0.5}})").value();
  EXPECT_EQ(json::to_text(audience["reader"]["audience"]), R"(["subscriber","moderator"])");
  EXPECT_FALSE(audience["reader"].contains("only_subscribers"));
  // Get must return exactly what set answered, so a caller can take the answer to set as the
  // current state.
  EXPECT_EQ(voice_reader_get(*service_).value(), audience);
  EXPECT_EQ(stored_settings()->volume, 0.5F);

  // Both payloads fail while being read, so the set command does not run and the last saved
  // settings stay in force.
  const auto repeated_key = json::read_text<ReaderSetArgs>(R"({"settings": {"volume": 0.2, "volume": 0.3}})");
  ASSERT_FALSE(repeated_key.has_value());
  EXPECT_EQ(repeated_key.error().message, "duplicate field `volume`");
  const auto selector = json::read_text<ReaderSetArgs>(R"({"settings": {"output": {"by": "id"}}})");
  ASSERT_FALSE(selector.has_value()) << "a device chosen by id needs its value";
  EXPECT_EQ(selector.error().message, "missing field `value`");
  EXPECT_EQ(voice_reader_get(*service_).value(), audience) << "nothing changed";
}

}  // namespace
}  // namespace reader_commands_test
}  // namespace qv::app::voice
