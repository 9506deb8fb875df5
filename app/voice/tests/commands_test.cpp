// tests/commands_test.cpp - voice failures as command errors, the language argument, the pool
// road and the action commands' own checks.
#include "voice/commands/actions.hpp"
#include "voice/commands/command_layer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "qv/async/block_on.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::app::voice {
namespace commands_test {
namespace {

using voice_core::Code;
using voice_core::Lang;
using voice_core::VoiceError;

// Pins the whole way from a voice error to what the UI receives: the code, the translation key
// built from the same name, and one log entry. A changed name would break the UI's lookup of its
// text.
TEST(VoiceCommandLayer, EveryKindHasItsCodeAndOnlyCancellationLogsAtInfo) {
  const std::vector<std::pair<Code, const char*>> table = {
      {Code::ModelMissing, "VOICE_MODEL_MISSING"},       {Code::ModelCorrupt, "VOICE_MODEL_CORRUPT"},
      {Code::EngineInit, "VOICE_ENGINE_INIT"},           {Code::Synthesis, "VOICE_SYNTHESIS"},
      {Code::Asr, "VOICE_ASR"},                          {Code::AudioDevice, "VOICE_AUDIO_DEVICE"},
      {Code::MicPermission, "VOICE_MIC_PERMISSION"},     {Code::ConsentRejected, "VOICE_CONSENT_REJECTED"},
      {Code::ConsentExpired, "VOICE_CONSENT_EXPIRED"},   {Code::InvalidInput, "VOICE_INVALID_INPUT"},
      {Code::Io, "VOICE_IO"},                            {Code::Download, "VOICE_DOWNLOAD"},
      {Code::Cancelled, "VOICE_CANCELLED"},              {Code::SoundNotFound, "VOICE_SOUND_NOT_FOUND"},
      {Code::SoundTooLarge, "VOICE_SOUND_TOO_LARGE"},    {Code::SoundUnsupported, "VOICE_SOUND_UNSUPPORTED"},
      {Code::SoundDecode, "VOICE_SOUND_DECODE"},
  };
  for (const auto& [code, name] : table) {
    // A new capture for each row, so the single expected entry is the one from this conversion and
    // not from earlier rows.
    log::ScopedCapture logs;
    const platform::CommandError error = command_error_from_voice(VoiceError(code, "x"));
    EXPECT_EQ(error.code, name);
    EXPECT_EQ(error.i18n_key, std::string("errors:") + name);
    EXPECT_EQ(error.reason, std::nullopt) << name;
    const auto events = logs.sink().events_with_key("voice.ipc_error");
    ASSERT_EQ(events.size(), 1U) << name;
    // A cancellation is a normal outcome, so it is logged at Info and without the error field. The
    // other kinds log at Warn and include it.
    EXPECT_EQ(events[0].level, code == Code::Cancelled ? log::Level::Info : log::Level::Warn) << name;
    EXPECT_EQ(events[0].text("code"), name);
    EXPECT_EQ(events[0].field("error").has_value(), code != Code::Cancelled) << name;
  }
}

TEST(VoiceCommandLayer, NoSignalReasonOnlyForTheExactTextAndConsentItemsAsFields) {
  // size() counts bytes, and an accented letter takes two in UTF-8. The reason depends on an exact
  // match, so this catches an edit to the text that changes its length.
  EXPECT_EQ(kMicNoSignalText.size(), 66U);
  EXPECT_EQ(command_error_from_voice(VoiceError(Code::AudioDevice, std::string(kMicNoSignalText))).reason,
            "VOICE_MIC_NO_SIGNAL");
  // Both are near misses: the first adds a space and has 67 bytes, the second writes senal with a
  // plain n and has 65. A looser comparison, by trimming or ignoring accents, would give them the
  // reason too.
  for (const std::string& near : {std::string(kMicNoSignalText) + " ",
                                  std::string("sin senal del micrófono: permiso apagado o micrófono silenciado")}) {
    EXPECT_EQ(command_error_from_voice(VoiceError(Code::AudioDevice, near)).reason, std::nullopt) << near;
  }
  // With no rejected items there is nothing to use as a reason, so both the reason and the fields
  // stay empty.
  const auto none = command_error_from_voice(VoiceError::consent_rejected({}));
  EXPECT_EQ(none.reason, std::nullopt);
  EXPECT_TRUE(none.fields.empty());
  // The first item becomes the reason, and each item, including that one, gets a field entry under
  // the name consent, in the given order.
  const auto two = command_error_from_voice(VoiceError::consent_rejected({"frase", "voz"}));
  EXPECT_EQ(two.reason, "frase");
  EXPECT_EQ(two.fields, (std::vector<platform::FieldError>{{"consent", "frase", ""}, {"consent", "voz", ""}}));
}

TEST(VoiceCommandLayer, LanguageArguments) {
  // An absent, empty or blank argument means no language was chosen, which is a success and not an
  // error. Otherwise the text is trimmed, its case is ignored and a region after a hyphen or an
  // underscore is dropped: " EN-us " gives En and "pt_BR" gives Pt.
  const std::vector<std::pair<std::optional<std::string>, std::optional<Lang>>> table = {
      {std::nullopt, std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
      {" EN-us ", Lang::En},        {"pt_BR", Lang::Pt}, {"nl", Lang::Nl},
  };
  for (const auto& [text, lang] : table) EXPECT_EQ(parse_command_lang(text).value(), lang) << text.value_or("-");
  const auto bad = parse_command_lang(" xx ");
  ASSERT_FALSE(bad.has_value());
  // The message quotes the argument after trimming, so " xx " is reported as xx.
  EXPECT_EQ(bad.error(), VoiceError(Code::InvalidInput, "idioma desconocido: xx"));
}

// A service without a running runtime: no test here installs one, and the starter would refuse
// with EngineInit if it were asked. Commands are therefore checked for what they do before or
// without a runtime. CommandFixture is the one to use for tests that need a real one.
class VoiceCommands : public ::testing::Test {
 protected:
  VoiceCommands() {
    VoiceServiceOptions options;
    options.data_dir = folder_.path();
    options.listeners = std::make_shared<ActionListeners>();
    options.runtime_starter = [](voice_runtime::RuntimeConfig, std::shared_ptr<voice_runtime::EventSink>)
        -> std::expected<RuntimeHandle, VoiceError> { return std::unexpected(VoiceError(Code::EngineInit, "no")); };
    service_ = std::make_shared<VoiceService>(std::move(options));
  }
  ::qv::testing::TempFolder folder_{"qv-voice-commands-"};
  // Members are destroyed in reverse order, so the fixture lets go of the service before the
  // asynchronous runtime, and the temporary folder goes last.
  async::Runtime runtime_;
  std::shared_ptr<VoiceService> service_;
};

TEST_F(VoiceCommands, ALostJobIsInternalAndAFailedOneCarriesItsCode) {
  // The job throws instead of returning an error, and the caller must still get an answer. The
  // return type is written out because a body that only throws would be deduced as void.
  auto lost = async::block_on(runtime_, with_service_blocking(runtime_, service_, [](std::shared_ptr<VoiceService>&)
                                                                  -> std::expected<json::Value, VoiceError> {
                                  throw std::runtime_error("gone");
                                }));
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error().code, "COMMON_INTERNAL");
  EXPECT_EQ(lost.error().i18n_key, "errors:COMMON_INTERNAL");

  // Unlike with_service_blocking, this road needs a voice runtime and checks for it before running
  // the job. The job reports a failure if it is reached at all.
  auto before = async::block_on(runtime_, with_runtime_blocking(runtime_, service_, [](RuntimeHandle&)
                                                                    -> std::expected<json::Value, VoiceError> {
                                    ADD_FAILURE() << "the job must not run without a runtime";
                                    return json::Value(nullptr);
                                  }));
  ASSERT_FALSE(before.has_value());
  EXPECT_EQ(before.error().code, "VOICE_ENGINE_INIT");

  // An error the job returns keeps its own code, in contrast to the thrown exception above, which
  // becomes COMMON_INTERNAL.
  auto failed = async::block_on(runtime_, with_service_blocking(runtime_, service_, [](std::shared_ptr<VoiceService>&)
                                                                    -> std::expected<json::Value, VoiceError> {
                                    return std::unexpected(VoiceError(Code::Io, "disco"));
                                  }));
  EXPECT_EQ(failed.error().code, "VOICE_IO");
}

TEST_F(VoiceCommands, ActionCommandsWithoutARuntime) {
  // Cancelling and asking whether an engine is loaded have a sensible answer with nothing running:
  // null and false. Warming and playing need the runtime, so they fail with its code.
  EXPECT_EQ(voice_action_cancel(*service_, {7}).value(), json::Value(nullptr));
  EXPECT_EQ(voice_action_engine_loaded(*service_, {std::nullopt}).value(), json::Value(false));
  EXPECT_EQ(voice_action_warm_engine(*service_, {std::nullopt}).error().code, "VOICE_ENGINE_INIT");
  EXPECT_EQ(voice_action_play(*service_, {7, std::nullopt}).error().code, "VOICE_ENGINE_INIT");
  // The argument parsing comes first, so a bad language is refused even with the runtime down.
  EXPECT_EQ(voice_action_prepare(*service_, {7, "hola", "xx", std::nullopt}).error().code, "VOICE_INVALID_INPUT");
  EXPECT_EQ(voice_action_engine_loaded(*service_, {"xx"}).error().code, "VOICE_INVALID_INPUT");
}

TEST_F(VoiceCommands, LiveProfileTicketsAreRefusedAndFileVolumesClamped) {
  // The top bit marks a ticket of the live profile, here 2^63 + 5. The one is made 64 bits wide
  // before the shift, because shifting a plain int by 63 is undefined. These calls give
  // VOICE_INVALID_INPUT although no runtime is there, while play with ticket 7 gives
  // VOICE_ENGINE_INIT, so the ticket is checked before the runtime is looked up.
  const std::uint64_t live = (std::uint64_t{1} << 63) | 5;
  EXPECT_EQ(voice_action_play(*service_, {live, std::nullopt}).error().code, "VOICE_INVALID_INPUT");
  EXPECT_EQ(voice_action_cancel(*service_, {live}).error().code, "VOICE_INVALID_INPUT");
  EXPECT_EQ(voice_action_play_file(*service_, {live, "/x.wav", 1.0F, std::nullopt}).error().code,
            "VOICE_INVALID_INPUT");
  // An absent volume means full volume, and numbers outside 0 to 1 go to the nearer end.
  EXPECT_FLOAT_EQ(action_volume(std::nullopt), 1.0F);
  EXPECT_FLOAT_EQ(action_volume(2.0F), 1.0F);
  EXPECT_FLOAT_EQ(action_volume(-1.0F), 0.0F);
  EXPECT_FLOAT_EQ(action_volume(0.25F), 0.25F);
  // NaN compares false with both limits, so clamping alone would let it through. It has to be
  // handled as its own case and counts as full volume.
  EXPECT_FLOAT_EQ(action_volume(std::nanf("")), 1.0F);
}

}  // namespace
}  // namespace commands_test
}  // namespace qv::app::voice
