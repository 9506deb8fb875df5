// tests/init_test.cpp - the start-up task over a real settings table.
#include "voice/init.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "qv/async/block_on.hpp"
#include "qv/db/connection.hpp"
#include "qv/db/open.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_audio/fake_host.hpp"
#include "voice/service.hpp"

namespace qv::app::voice {
namespace init_test {
namespace {

using voice_core::VoiceError;

// Runs the start-up task against a real settings database in a temporary folder, with the runtime
// starter and the preheat step replaced by callbacks that record their calls. SetUp opens the
// database and builds the service. A test may then store settings or set fail_ before it runs
// voice_init_task to its end with block_on. The checks cover the settings kept in the service, the
// runtime, the log and the recorded calls.
class VoiceInitTest : public ::testing::Test {
 protected:
  // The database is opened here and not in a constructor because ASSERT_TRUE returns from the
  // function, which a constructor does not allow.
  void SetUp() override {
    auto opened = db::open_database(folder_.path() / "agent.db", runtime_);
    ASSERT_TRUE(opened.has_value());
    database_.emplace(std::move(*opened));
    VoiceServiceOptions options;
    options.data_dir = folder_.path() / "voice";
    options.listeners = std::make_shared<ActionListeners>();
    options.runtime_starter = [this](voice_runtime::RuntimeConfig config, std::shared_ptr<voice_runtime::EventSink> sink)
        -> std::expected<RuntimeHandle, VoiceError> {
      // Recorded before the failure check, so a refused start is counted too.
      started_qualities_.push_back(config.quality);
      // fail_ is read through this at call time, so a test can set it after SetUp has built the
      // service.
      if (fail_) return std::unexpected(VoiceError(voice_core::Code::EngineInit, "sin hilos"));
      voice_runtime::RuntimeServices services;
      // The fake audio host lets the runtime start on a machine without a sound device.
      services.audio_host = std::make_shared<voice_audio::FakeHost>();
      return voice_runtime::start_runtime(std::move(config), std::move(sink), std::move(services));
    };
    options.preheat = [this](RuntimeHandle, VoicePrefs prefs, unsigned delay_s) {
      preheats_.emplace_back(prefs.reader.enabled, delay_s);
    };
    service_ = std::make_shared<VoiceService>(std::move(options));
  }
  QualityTuning tuning() {
    // The probe returns a default HardwareInfo, so the outcome does not depend on the machine
    // running the test.
    return {service_, [] { return voice_core::HardwareInfo{}; }, nullptr};
  }
  settings::SettingsRepository repo() { return settings::SettingsRepository(*database_, [] { return 9; }); }
  std::size_t settings_rows() {
    auto count = async::block_on(runtime_, database_->read([](db::Connection& c) -> std::expected<std::int64_t, db::Error> {
      // COUNT(*) yields exactly one row, so a single step is enough.
      auto statement = c.prepare("SELECT COUNT(*) FROM settings WHERE key LIKE 'voice.%'");
      if (!statement) return std::unexpected(statement.error());
      auto step = statement->step();
      if (!step) return std::unexpected(step.error());
      return statement->column_int64(0);
    }));
    // value() throws when the query failed, so an error cannot pass for zero rows.
    return static_cast<std::size_t>(count.value());
  }

  ::qv::testing::TempFolder folder_{"qv-voice-init-"};
  // Members are destroyed in reverse order: the service goes first, then the recorders its
  // callbacks write to, then the database, this runtime and last the folder holding the database
  // file.
  async::Runtime runtime_;
  std::optional<db::Database> database_;
  std::vector<voice_core::Quality> started_qualities_;
  std::vector<std::pair<bool, unsigned>> preheats_;
  bool fail_ = false;
  std::shared_ptr<VoiceService> service_;
};

TEST_F(VoiceInitTest, WithoutStoredSettingsTheDefaultsStartAndNothingIsWritten) {
  log::ScopedCapture logs;
  int catalog_tasks = 0;
  std::function<void()> start_catalog = [&] { ++catalog_tasks; };  // named: see the GCC 12 coroutine note
  async::block_on(runtime_, voice_init_task(tuning(), repo(), runtime_, start_catalog));
  EXPECT_EQ(catalog_tasks, 1);
  EXPECT_NE(service_->runtime(), nullptr);
  EXPECT_EQ(service_->settings(), VoicePrefs::defaults());
  // The defaults live only in the service; starting without stored settings must not save them.
  EXPECT_EQ(settings_rows(), 0U);
  const auto init = logs.sink().events_with_key("voice.init");
  ASSERT_EQ(init.size(), 1U);
  EXPECT_FALSE(init[0].text("data_dir").empty());
  EXPECT_EQ(preheats_, (std::vector<std::pair<bool, unsigned>>{{false, 3}}));
}

TEST_F(VoiceInitTest, StoredSettingsAreNormalisedAndStartTheRuntime) {
  // Only two fields are stored, and the volume of 3 lies above the range, so it is read back as
  // 1.0.
  async::block_on(runtime_, repo().set("voice.reader", json::Value::parse(R"({"quality":"high","volume":3})")));
  async::block_on(runtime_, voice_init_task(tuning(), repo(), runtime_));
  // Exactly one start, already with the stored quality, so the settings must be loaded before the
  // runtime starts.
  EXPECT_EQ(started_qualities_, std::vector<voice_core::Quality>{voice_core::Quality::High});
  EXPECT_FLOAT_EQ(service_->settings().volume, 1.0F);
  EXPECT_EQ(service_->settings().quality_auto, false);
}

TEST_F(VoiceInitTest, AFailedStartIsLoggedKeepsTheSettingsAndPreheatsNothing) {
  log::ScopedCapture logs;
  fail_ = true;
  async::block_on(runtime_, repo().set("voice.reader", json::Value::parse(R"({"volume":0.5})")));
  int catalog_tasks = 0;
  std::function<void()> start_catalog = [&] { ++catalog_tasks; };  // named: see the GCC 12 coroutine note
  async::block_on(runtime_, voice_init_task(tuning(), repo(), runtime_, start_catalog));
  EXPECT_EQ(catalog_tasks, 1) << "the catalogue task starts all the same";
  EXPECT_EQ(logs.count("voice.init_failed"), 1U);
  EXPECT_EQ(logs.count("voice.init"), 0U);
  EXPECT_EQ(service_->runtime(), nullptr);
  // The service keeps the starter's error and hands it to callers that need a runtime.
  EXPECT_EQ(service_->require_runtime().error().detail(), "sin hilos");
  EXPECT_FLOAT_EQ(service_->settings().volume, 0.5F);
  // Without a started runtime there is no handle to preheat with.
  EXPECT_TRUE(preheats_.empty());
}

}  // namespace
}  // namespace init_test
}  // namespace qv::app::voice
