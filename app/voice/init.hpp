// voice/init.hpp - the voice start-up task.
//
// `voice_init_task` brings voice up without delaying the agent's start: it loads "voice.reader"
// (defaults for a missing, unreadable or invalid value; nothing is written for a missing one),
// starts the first runtime on the blocking pool and installs it (the settings are stored in the
// service whatever the outcome), logs "voice.init" with the redacted voice folder or
// "voice.init_failed", and only after a successful start runs the automatic quality step once;
// then, whatever the start's outcome, it calls `start_catalog_task` (which starts the catalogue
// refreshes), and only after a successful start preheats the reader's engine 3 s later.
//
// Lives on: one task of the runtime; the start runs on its blocking pool.
#pragma once

#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "settings/settings_repository.hpp"
#include "voice/quality.hpp"

namespace qv::app::voice {

inline constexpr unsigned kStartupPreheatDelayS = 3;

[[nodiscard]] boost::asio::awaitable<void> voice_init_task(QualityTuning tuning, settings::SettingsRepository repo,
                                                           async::Runtime& runtime,
                                                           std::function<void()> start_catalog_task = {});

}  // namespace qv::app::voice
