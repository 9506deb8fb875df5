// command_queue.hpp - the unbounded queue from a player to its playback thread.
//
// Sending never blocks. The receiver sees the end once the sending end is closed and the queue is
// empty; a closed receiving end makes later sends fail.
// Lives on: any sender thread and the playback thread (a mutex guards the deque only).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace qv::voice_audio {

struct SamplesCommand {
  std::vector<float> samples;
  std::uint64_t generation = 0;
  std::uint32_t rate_hz = 0;
};

struct FlushCommand {
  std::uint64_t generation = 0;
};

using PlayerCommand = std::variant<SamplesCommand, FlushCommand>;

class CommandQueue {
 public:
  enum class SendResult : std::uint8_t { Sent, SenderClosed, ReceiverGone };

  SendResult send(PlayerCommand command) {
    {
      const std::lock_guard lock(mutex_);
      if (sender_closed_) return SendResult::SenderClosed;
      if (receiver_gone_) return SendResult::ReceiverGone;
      items_.push_back(std::move(command));
    }
    ready_.notify_one();
    return SendResult::Sent;
  }

  // Waits for the next command; none once the sender closed and the queue is empty.
  std::optional<PlayerCommand> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty() || sender_closed_; });
    if (items_.empty()) return std::nullopt;
    PlayerCommand command = std::move(items_.front());
    items_.pop_front();
    return command;
  }

  [[nodiscard]] bool sender_closed() const {
    const std::lock_guard lock(mutex_);
    return sender_closed_;
  }

  void close_sender() {
    {
      const std::lock_guard lock(mutex_);
      sender_closed_ = true;
    }
    ready_.notify_all();
  }

  void close_receiver() {
    const std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    items_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<PlayerCommand> items_;
  bool sender_closed_ = false;
  bool receiver_gone_ = false;
};

}  // namespace qv::voice_audio
