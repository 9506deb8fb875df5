// live_profiles/services/sound_desk.cpp - tickets, the listener and the bounded waits.
#include "live_profiles/services/sound_desk.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "live_profiles/services/reply_wait.hpp"
#include "live_profiles/services/tts_actions.hpp"
#include "qv/log/log.hpp"
#include "qv/text/unicode.hpp"

namespace qv::app::live_profiles {
namespace {

namespace va = voice_runtime::answer;

constexpr log::Target kLog{"live_profiles"};
constexpr float kDefaultVolume = 0.8F;

SoundCheck failed(std::string code) { return SoundCheck{false, std::nullopt, std::move(code)}; }

}  // namespace

float sound_gain(std::optional<std::uint32_t> volume) {
  return volume ? static_cast<float>(std::min<std::uint32_t>(*volume, 100)) / 100.0F : kDefaultVolume;
}

bool is_absolute_path(std::string_view path) {
  if (path.starts_with('/') || path.starts_with("\\\\")) return true;
  return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

json::OrderedValue sound_check_json(const SoundCheck& check) {
  json::OrderedValue out = json::OrderedValue::object();
  out["ok"] = check.ok;
  if (check.audio_ms) out["audio_ms"] = *check.audio_ms;
  if (check.code) out["code"] = *check.code;
  return out;
}

SoundDesk::SoundDesk(std::shared_ptr<voice::VoicePort> port, async::Clock& clock)
    : port_(std::move(port)), clock_(clock), instance_(next_voice_instance()) {}

std::shared_ptr<SoundDesk> SoundDesk::create(std::shared_ptr<voice::VoicePort> port, async::Clock& clock) {
  std::shared_ptr<SoundDesk> desk(new SoundDesk(std::move(port), clock));
  desk->listener_id_ = desk->port_->add_voice_listener(std::make_shared<const voice::VoiceListener>(
      [weak = std::weak_ptr<SoundDesk>(desk)](const voice_runtime::ActionAnswer& event) {
        if (auto held = weak.lock()) held->on_event(event);
      }));
  return desk;
}

SoundDesk::~SoundDesk() { port_->remove_voice_listener(listener_id_); }

std::size_t SoundDesk::pending() const {
  const std::lock_guard lock(mutex_);
  return pending_.size();
}

boost::asio::awaitable<SoundCheck> SoundDesk::check(std::string path, std::optional<std::uint32_t> volume) {
  return request(Purpose::Check, std::move(path), volume);
}

boost::asio::awaitable<SoundCheck> SoundDesk::preview(std::string path, std::optional<std::uint32_t> volume) {
  return request(Purpose::Preview, std::move(path), volume);
}

std::uint64_t SoundDesk::enter(Purpose purpose, std::optional<async::OneshotSender<SoundCheck>> reply) {
  const std::uint64_t ticket = action_ticket(instance_, next_.fetch_add(1));
  const std::lock_guard lock(mutex_);
  pending_.emplace(ticket, Pending{purpose, std::move(reply)});
  return ticket;
}

void SoundDesk::forget(std::uint64_t ticket) {
  const std::lock_guard lock(mutex_);
  pending_.erase(ticket);
}

std::size_t SoundDesk::preload(const std::vector<LiveSound>& sounds) {
  std::size_t handed = 0;
  for (const LiveSound& sound : sounds) {
    const std::uint64_t ticket = enter(Purpose::Preload, std::nullopt);
    auto asked = port_->with_actions([&](const voice_runtime::ActionsHandle& handle) {
      handle.play_sound(ticket, sound.path, std::nullopt, sound.volume);
    });
    if (!asked) {
      forget(ticket);
      break;
    }
    ++handed;
  }
  return handed;
}

boost::asio::awaitable<SoundCheck> SoundDesk::request(Purpose purpose, std::string path,
                                                      std::optional<std::uint32_t> volume) {
  const std::string trimmed(text::trim(path));
  if (!is_absolute_path(trimmed)) co_return failed("VOICE_INVALID_INPUT");
  const float gain = sound_gain(volume);
  auto [tx, rx] = async::oneshot<SoundCheck>();
  const std::uint64_t ticket = enter(purpose, std::move(tx));
  // A check stops what the actions output plays, then only decodes; a preview ducks the reader.
  auto asked = port_->with_actions([&](const voice_runtime::ActionsHandle& handle) {
    if (purpose == Purpose::Preview) {
      handle.play_sound(ticket, trimmed, voice_runtime::QueuePolicy::Duck, gain);
    } else {
      handle.stop_action_output();
      handle.play_sound(ticket, trimmed, std::nullopt, gain);
    }
  });
  if (!asked) {
    forget(ticket);
    co_return failed(std::string(asked.error().code_name()));
  }
  std::optional<SoundCheck> outcome = co_await await_reply(std::move(rx), clock_, kSoundWaitMs);
  if (outcome) co_return *outcome;
  forget(ticket);
  static_cast<void>(port_->with_actions([ticket](const voice_runtime::ActionsHandle& handle) { handle.cancel(ticket); }));
  co_return failed("LIVE_SOUND_TIMEOUT");
}

void SoundDesk::on_event(const voice_runtime::ActionAnswer& event) {
  if (!local_of(instance_, event.ticket)) return;
  std::optional<SoundCheck> outcome;
  bool prepared = false;
  if (const auto* ready = std::get_if<va::Prepared>(&event.kind)) {
    outcome = SoundCheck{true, ready->audio_ms, std::nullopt};
    prepared = true;
  } else if (std::holds_alternative<va::Started>(event.kind)) {
    outcome = SoundCheck{true, std::nullopt, std::nullopt};
  } else if (const auto* failure = std::get_if<va::Failed>(&event.kind)) {
    kLog.debug("live_profiles.sound_failed", {{"code", failure->code}, {"reason", failure->reason.value_or("")}});
    outcome = failed(failure->code);
  }
  if (!outcome) return;
  std::optional<Pending> entry;
  {
    const std::lock_guard lock(mutex_);
    const auto found = pending_.find(event.ticket);
    if (found == pending_.end()) return;
    entry = std::move(found->second);
    pending_.erase(found);
  }
  if (prepared && entry->purpose != Purpose::Preview) {
    static_cast<void>(port_->with_actions(
        [ticket = event.ticket](const voice_runtime::ActionsHandle& handle) { handle.cancel(ticket); }));
  }
  if (entry->reply) entry->reply->send(std::move(*outcome));
}

}  // namespace qv::app::live_profiles
