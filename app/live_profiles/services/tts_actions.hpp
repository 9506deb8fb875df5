// live_profiles/services/tts_actions.hpp - the orchestrator's speech and sounds over the voice port.
//
// Every voice action live profiles start carries an action ticket: bit 63 set, an instance id in
// bits 40-62 (23 bits, from one process-wide counter starting at 1 and shared with the sound
// desk) and the owner's local number in bits 0-39. A local number of 2^40 or more would alias
// another ticket, so `TtsActions` answers it Failed "VOICE_INVALID_INPUT" without asking the
// voice. `TtsActions` is the `VoiceLink` of one orchestrator: each request runs through
// `VoicePort::with_actions`; when no voice runtime runs, the voice service's error code is sent
// back as Failed at once. Its relay, registered as a voice listener for the adapter's life, hands
// the orchestrator the answers of its own tickets (Prepared, Started at the moment playback
// starts, Ended, Failed; Failed is also logged "live_profiles.tts_failed"); engine events and
// other tickets are ignored.
//
// Lives on: requests on "live-plan"; the relay on the voice runtime's "voice-act-ev" thread,
// where it only checks, copies and sends without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "qv/live_actions/orchestrator_command.hpp"
#include "qv/live_actions/voice_link.hpp"
#include "voice/voice_port.hpp"

namespace qv::app::live_profiles {

inline constexpr std::uint64_t kTicketFlag = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kLocalMask = (std::uint64_t{1} << 40) - 1;
inline constexpr std::uint32_t kInstanceMask = (std::uint32_t{1} << 23) - 1;

// The next value of the process-wide instance counter, masked to 23 bits.
[[nodiscard]] std::uint32_t next_voice_instance();
[[nodiscard]] std::uint64_t action_ticket(std::uint32_t instance, std::uint64_t local);
// The local number of a ticket of `instance`; none for a ticket of anyone else.
[[nodiscard]] std::optional<std::uint64_t> local_of(std::uint32_t instance, std::uint64_t ticket);

// The answer a voice event gives the orchestrator; none for engine events.
[[nodiscard]] std::optional<live_actions::VoiceAnswer> voice_answer(const voice_runtime::ActionAnswer& event);

class TtsActions final : public live_actions::VoiceLink {
 public:
  TtsActions(std::shared_ptr<voice::VoicePort> port, live_actions::CommandSender answers);
  ~TtsActions() override;
  TtsActions(const TtsActions&) = delete;
  TtsActions& operator=(const TtsActions&) = delete;

  void prepare_speech(std::uint64_t ticket, const std::string& text, const std::optional<std::string>& preset,
                      const std::optional<std::string>& language) override;
  void play_prepared(std::uint64_t ticket, live_actions::TtsPolicy policy) override;
  void speak_now(std::uint64_t ticket, const std::string& text, const std::optional<std::string>& preset,
                 const std::optional<std::string>& language, live_actions::TtsPolicy policy) override;
  void prepare_sound(std::uint64_t ticket, const std::string& path, float volume) override;
  void play_sound_now(std::uint64_t ticket, const std::string& path, live_actions::TtsPolicy policy,
                      float volume) override;
  void cancel(std::uint64_t ticket) override;

  [[nodiscard]] std::uint32_t instance() const noexcept { return instance_; }

 private:
  void request(std::uint64_t local, const std::function<void(const voice_runtime::ActionsHandle&, std::uint64_t)>& fn);
  void fail(std::uint64_t local, std::string code);

  std::shared_ptr<voice::VoicePort> port_;
  live_actions::CommandSender answers_;
  std::uint32_t instance_;
  std::uint64_t listener_id_;
};

// The orchestrator's speech source over the voice port.
[[nodiscard]] std::function<std::shared_ptr<live_actions::VoiceLink>(live_actions::CommandSender)> tts_actions_source(
    std::shared_ptr<voice::VoicePort> port);

}  // namespace qv::app::live_profiles
