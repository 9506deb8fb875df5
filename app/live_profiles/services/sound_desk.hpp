// live_profiles/services/sound_desk.hpp - sound requests outside the orchestrator: check, preview
// and the active profile's preload.
//
// The desk owns a ticket instance of its own (tts_actions.hpp) and a map of the tickets that wait
// for an outcome. Its listener settles each at the first Prepared ({"ok": true, "audio_ms"}),
// Started ({"ok": true}) or Failed ({"ok": false, "code"}, logged "live_profiles.sound_failed")
// of its ticket; a checked or preloaded sound is then released (the decoded audio stays in the
// voice cache), a previewed one plays to its end. `check` and `preview` take a trimmed absolute
// path (anything else is "VOICE_INVALID_INPUT") and a volume in percent (above 100 counts as 100;
// none is 80); `check` first stops what the actions output plays. Without a voice runtime they
// answer its error code at once, and with no outcome within 5 s they cancel the ticket and answer
// "LIVE_SOUND_TIMEOUT". A preload waits for nothing and answers nobody.
//
// Lives on: any task; the listener on "voice-act-ev", taking the map's lock only to remove one
// entry and calling the voice outside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "qv/async/oneshot.hpp"
#include "live_profiles/models/live_voice.hpp"
#include "qv/json/shape.hpp"
#include "voice/voice_port.hpp"

namespace qv::app::live_profiles {

inline constexpr std::int64_t kSoundWaitMs = 5'000;

struct SoundCheck {
  bool ok = false;
  std::optional<std::uint64_t> audio_ms;
  std::optional<std::string> code;
  friend bool operator==(const SoundCheck&, const SoundCheck&) = default;
};

// Absent members are left out.
[[nodiscard]] json::OrderedValue sound_check_json(const SoundCheck& check);

// The gain of a volume in percent: above 100 counts as 100; none is 0.8.
[[nodiscard]] float sound_gain(std::optional<std::uint32_t> volume);

// A leading "/", a leading "\\", or a drive letter with ":" and a slash or backslash.
[[nodiscard]] bool is_absolute_path(std::string_view path);

class SoundDesk {
 public:
  // Registers the desk's listener with the port; `clock` must outlive the desk.
  [[nodiscard]] static std::shared_ptr<SoundDesk> create(std::shared_ptr<voice::VoicePort> port, async::Clock& clock);
  ~SoundDesk();
  SoundDesk(const SoundDesk&) = delete;
  SoundDesk& operator=(const SoundDesk&) = delete;

  [[nodiscard]] boost::asio::awaitable<SoundCheck> check(std::string path, std::optional<std::uint32_t> volume);
  [[nodiscard]] boost::asio::awaitable<SoundCheck> preview(std::string path, std::optional<std::uint32_t> volume);
  // Hands each sound, in order, to the voice to decode and keep ready without playing it. Stops at
  // the first refusal, whose entry leaves again; answers how many were handed over.
  std::size_t preload(const std::vector<LiveSound>& sounds);

  [[nodiscard]] std::uint32_t instance() const noexcept { return instance_; }
  [[nodiscard]] std::size_t pending() const;

 private:
  enum class Purpose : std::uint8_t { Preload, Check, Preview };
  struct Pending {
    Purpose purpose = Purpose::Check;
    std::optional<async::OneshotSender<SoundCheck>> reply;  // none for a preload
  };

  SoundDesk(std::shared_ptr<voice::VoicePort> port, async::Clock& clock);
  [[nodiscard]] boost::asio::awaitable<SoundCheck> request(Purpose purpose, std::string path,
                                                           std::optional<std::uint32_t> volume);
  void on_event(const voice_runtime::ActionAnswer& event);
  [[nodiscard]] std::uint64_t enter(Purpose purpose, std::optional<async::OneshotSender<SoundCheck>> reply);
  void forget(std::uint64_t ticket);

  std::shared_ptr<voice::VoicePort> port_;
  async::Clock& clock_;
  std::uint32_t instance_;
  std::atomic<std::uint64_t> next_{1};
  std::uint64_t listener_id_ = 0;
  mutable std::mutex mutex_;  // guards pending_, held only to insert or remove one entry
  std::map<std::uint64_t, Pending> pending_;
};

}  // namespace qv::app::live_profiles
