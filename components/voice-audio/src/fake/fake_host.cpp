// qv/voice_audio/fake/fake_host.cpp - the scripted audio host of the tests.
#include "qv/voice_audio/fake_host.hpp"

namespace qv::voice_audio {
namespace {

// Scripts an audio host without hardware, so a test can choose devices, inject errors and drive
// the callbacks itself. Building a stream stores the render and error callbacks in a
// FakeStreamControl that the host and the returned FakeStream share. The test then renders through
// that control by hand or from a clock thread. Destroying the FakeStream marks the control
// released, after which neither callback runs.
HostDevice to_host(const FakeHost::Device& device) {
  return HostDevice{device.uid, device.name, device.has_output, device.has_input};
}

}  // namespace

// Named (not in the anonymous namespace) so that FakeStreamControl can befriend it.
class FakeStream : public HostStream {
 public:
  FakeStream(std::shared_ptr<FakeStreamControl> control, std::optional<HostError> start_error)
      : control_(std::move(control)), start_error_(std::move(start_error)) {}
  // Waits for a render or report in progress, because release() takes the mutex those hold while
  // calling back.
  ~FakeStream() override { control_->release(); }

  std::expected<void, HostError> start() override {
    if (start_error_) return std::unexpected(*start_error_);
    control_->started_.store(true);
    return {};
  }

 private:
  std::shared_ptr<FakeStreamControl> control_;
  std::optional<HostError> start_error_;
};

bool FakeStreamControl::render_into(void* data, std::size_t samples, Instant callback, Instant playback) {
  const std::lock_guard lock(mutex_);
  if (released_) return false;
  render_(RenderBuffer{data, samples, format_.format}, callback, playback);
  return true;
}

std::vector<float> FakeStreamControl::render(std::size_t frames, Instant callback, Instant playback) {
  // The fill value lies outside the normal [-1, 1] range, so samples the callback left unwritten
  // stand out; after a release the whole vector keeps it.
  std::vector<float> out(frames * format_.channels, -99.0F);
  render_into(out.data(), out.size(), callback, playback);
  return out;
}

void FakeStreamControl::report(const HostError& error) {
  const std::lock_guard lock(mutex_);
  if (!released_) on_error_(error);
}

void FakeStreamControl::start_clock(std::size_t frames, std::chrono::nanoseconds period,
                                    std::chrono::nanoseconds latency) {
  stop_clock();
  clock_running_.store(true);
  clock_ = std::thread([this, frames, period, latency] {
    // Reserves 8 bytes per sample whatever the format: 480 stereo frames take 480 * 2 * 8 = 7680
    // bytes.
    const std::size_t bytes = frames * format_.channels * 8;
    std::vector<unsigned char> buffer(bytes);
    auto next = std::chrono::steady_clock::now();
    while (clock_running_.load()) {
      const auto now = std::chrono::steady_clock::now();
      if (!render_into(buffer.data(), frames * format_.channels, now, now + latency)) return;
      // Advancing from the previous deadline, not from the wake-up time, keeps late wake-ups from
      // adding up.
      next += period;
      std::this_thread::sleep_until(next);
    }
  });
}

void FakeStreamControl::stop_clock() {
  clock_running_.store(false);
  // A thread cannot join itself, so a stop called from inside the render callback only clears the
  // flag.
  if (clock_.joinable() && clock_.get_id() != std::this_thread::get_id()) clock_.join();
}

bool FakeStreamControl::released() const {
  const std::lock_guard lock(mutex_);
  return released_;
}

void FakeStreamControl::release() {
  const std::lock_guard lock(mutex_);
  released_ = true;
}

FakeStreamControl::~FakeStreamControl() { stop_clock(); }

std::optional<HostDevice> FakeHost::default_device(Direction direction) {
  const auto index = direction == Direction::Output ? default_output : default_input;
  if (!index || *index >= devices_list.size()) return std::nullopt;
  return to_host(devices_list[*index]);
}

std::expected<std::vector<HostDevice>, HostError> FakeHost::devices() {
  if (list_error) return std::unexpected(*list_error);
  std::vector<HostDevice> out;
  for (const auto& device : devices_list) out.push_back(to_host(device));
  return out;
}

// Both uid and name must match. The pointer refers into devices_list and lasts only until that
// list changes.
const FakeHost::Device* FakeHost::find(const HostDevice& device) const {
  for (const auto& candidate : devices_list) {
    if (candidate.uid == device.uid && candidate.name == device.name) return &candidate;
  }
  return nullptr;
}

std::expected<StreamFormat, HostError> FakeHost::current_format(const HostDevice& device, Direction direction) {
  const Device* found = find(device);
  if (found == nullptr) return std::unexpected(HostError{HostError::Kind::Other, "device gone"});
  return direction == Direction::Output ? found->output_format : found->input_format;
}

std::expected<std::unique_ptr<HostStream>, HostError> FakeHost::build_output_stream(
    const HostDevice& device, const StreamFormat& format, RenderCallback render, ErrorCallback on_error) {
  if (build_error) return std::unexpected(*build_error);
  stream_ = std::make_shared<FakeStreamControl>(format, std::move(render), std::move(on_error));
  stream_device_ = device.uid;
  // start_error is taken now but surfaces only in start(), whereas build_error fails the build
  // itself.
  return std::make_unique<FakeStream>(stream_, start_error);
}

}  // namespace qv::voice_audio
