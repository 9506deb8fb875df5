// qv/voice_audio/linux/pulse_host.cpp - PulseAudio's asynchronous API on a threaded main loop.
#include "qv/voice_audio/pulse_host.hpp"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace qv::voice_audio {
namespace {

using Clock = std::chrono::steady_clock;

// Implements the audio host over PulseAudio, with one threaded main loop and one context that the
// host and its streams share. Calling threads go through Locked, which takes the loop's lock and
// connects the context when it is not ready. Queries send requests and sleep in Connection::wait
// while callbacks on the loop's thread fill a Query. A stream is built corked, and start() uncorks
// it. The server's write requests reach the render callback on the loop's thread, and failures,
// moves and underflows reach the error callback there too.
constexpr pa_usec_t kTargetLatencyUs = 40000;  // the server-side buffer, the sink's included
constexpr pa_usec_t kRequestUs = 10000;        // the server asks for more in steps of this

HostError pulse_error(int code, std::string_view what) {
  HostError error;
  error.kind = code == PA_ERR_ACCESS ? HostError::Kind::PermissionDenied : HostError::Kind::Other;
  error.message = std::string(what) + ": " + pa_strerror(code);
  return error;
}

// Only these four formats are accepted, the multi-byte ones in little-endian order. Packed 24-bit
// samples, for example, give nullopt, which current_format turns into an error.
std::optional<SampleFormat> format_of(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_FLOAT32LE: return SampleFormat::F32;
    case PA_SAMPLE_S16LE: return SampleFormat::I16;
    case PA_SAMPLE_S32LE: return SampleFormat::I32;
    case PA_SAMPLE_U8: return SampleFormat::U8;
    default: return std::nullopt;
  }
}

pa_sample_format_t pulse_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::I16: return PA_SAMPLE_S16LE;
    case SampleFormat::I32: return PA_SAMPLE_S32LE;
    case SampleFormat::U8: return PA_SAMPLE_U8;
    default: return PA_SAMPLE_FLOAT32LE;
  }
}

// What a sink or source info callback leaves behind.
struct PortInfo {
  std::string name;
  std::string description;
  pa_sample_spec sample_spec{};
  bool monitor = false;
};

// The main loop and its context. Every use takes the loop's lock; callbacks run on the loop's
// thread with the lock held and wake waiters through pa_threaded_mainloop_signal.
class Connection {
 public:
  explicit Connection(std::optional<std::string> server) : server_(std::move(server)) {}
  ~Connection() {
    if (loop_ == nullptr) return;
    // The loop's thread must end first: after the stop no callback can run, so the context can be
    // released without the lock. The stop joins that thread, so it must not be called with the
    // lock held.
    pa_threaded_mainloop_stop(loop_);
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
  }

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return context_; }

  // With the lock held: a ready context, connecting (again) when needed.
  std::expected<void, HostError> ready() {
    // The usual path: with a live connection this costs one state check. Any other state, a
    // dropped server included, falls through to a new context on the same loop.
    if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY) return {};
    if (loop_ == nullptr) {
      loop_ = pa_threaded_mainloop_new();
      if (loop_ == nullptr) return std::unexpected(HostError{HostError::Kind::Other, "pulseaudio: main loop"});
      if (pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        return std::unexpected(HostError{HostError::Kind::Other, "pulseaudio: main loop thread"});
      }
      // Until here the loop had no lock to take. From here each return, errors included, leaves it
      // held for Locked to release; the two failures above reset loop_ to null or leave it so, and
      // Locked then unlocks nothing.
      pa_threaded_mainloop_lock(loop_);
    }
    if (context_ != nullptr) {
      // A failed or terminated context cannot be connected again, so it is dropped and replaced.
      // One that fails below stays in context_ until the next call arrives here.
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Quorvane");
    pa_context_set_state_callback(
        context_, [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        loop_);
    // Without a configured server the null pointer selects PulseAudio's default one. The flag
    // keeps the library from launching a daemon when none is running.
    if (pa_context_connect(context_, server_ ? server_->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return std::unexpected(pulse_error(pa_context_errno(context_), "pulseaudio"));
    }
    while (true) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) return {};
      if (!PA_CONTEXT_IS_GOOD(state)) return std::unexpected(pulse_error(pa_context_errno(context_), "pulseaudio"));
      // Waiting gives up the lock, so the loop's thread can make progress and run the state
      // callback. The state is read again after each wake-up, since a signal says only that
      // something changed.
      pa_threaded_mainloop_wait(loop_);
    }
  }

  // With the lock held: waits for an operation to finish.
  void wait(pa_operation* operation) {
    // A null operation means the request was not issued and no callback will come, so waiting
    // would never end. The caller's Query then keeps its defaults for that part.
    if (operation == nullptr) return;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
    pa_operation_unref(operation);
  }

  std::mutex& first_use() { return first_use_; }

 private:
  std::optional<std::string> server_;
  std::mutex first_use_;  // serialises the creation of the loop (before its lock exists)
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

// Holds the loop's lock for a scope; takes care of the first connection.
class Locked {
 public:
  // `connect` false only takes the lock (a release must not connect again).
  explicit Locked(Connection& connection, bool connect = true) : connection_(connection) {
    // Held through the first ready(), so a second thread arriving meanwhile blocks here and then
    // finds the loop already made, instead of creating another. It is let go when the constructor
    // ends; the loop's lock stays until the destructor.
    const std::lock_guard guard(connection.first_use());
    if (connection.loop() == nullptr) {
      if (connect) result_ = connection.ready();  // creates the loop and returns with its lock held
      return;
    }
    pa_threaded_mainloop_lock(connection.loop());
    if (connect) result_ = connection.ready();
  }
  ~Locked() {
    // The loop is null here when it could not be created or started, and then there is no lock to
    // release.
    if (connection_.loop() != nullptr) pa_threaded_mainloop_unlock(connection_.loop());
  }
  const std::expected<void, HostError>& result() const { return result_; }

 private:
  Connection& connection_;
  std::expected<void, HostError> result_;
};

// Collects the answers of one run_query. The callbacks hold a bare pointer to it, so it must
// outlive the operations, which run_query ensures by waiting for each of them.
struct Query {
  Connection* connection = nullptr;
  std::vector<PortInfo> ports;
  std::size_t sink_count = 0;  // the first sink_count ports are sinks, the rest sources
  std::string default_sink;
  std::string default_source;
};

// Runs once per sink and once more with a nonzero eol to close the list, when there is no info to
// read. The strings are copied because the info belongs to PulseAudio and ends with the call.
void on_sink(pa_context*, const pa_sink_info* info, int eol, void* user) {
  auto* query = static_cast<Query*>(user);
  if (eol == 0 && info != nullptr) {
    query->ports.push_back(PortInfo{info->name != nullptr ? info->name : "",
                                    info->description != nullptr ? info->description : "", info->sample_spec, false});
  }
  pa_threaded_mainloop_signal(query->connection->loop(), 0);
}

// Works as on_sink does, but also marks sources that only replay what a sink is playing, so that
// to_devices can leave them out.
void on_source(pa_context*, const pa_source_info* info, int eol, void* user) {
  auto* query = static_cast<Query*>(user);
  if (eol == 0 && info != nullptr) {
    query->ports.push_back(PortInfo{info->name != nullptr ? info->name : "",
                                    info->description != nullptr ? info->description : "", info->sample_spec,
                                    info->monitor_of_sink != PA_INVALID_INDEX});
  }
  pa_threaded_mainloop_signal(query->connection->loop(), 0);
}

void on_server(pa_context*, const pa_server_info* info, void* user) {
  auto* query = static_cast<Query*>(user);
  if (info != nullptr) {
    query->default_sink = info->default_sink_name != nullptr ? info->default_sink_name : "";
    query->default_source = info->default_source_name != nullptr ? info->default_source_name : "";
  }
  pa_threaded_mainloop_signal(query->connection->loop(), 0);
}

class PulseStream : public HostStream {
 public:
  PulseStream(std::shared_ptr<Connection> connection, StreamFormat format, RenderCallback render,
              ErrorCallback on_error)
      : connection_(std::move(connection)), format_(format), render_(std::move(render)), on_error_(std::move(on_error)) {}

  ~PulseStream() override {
    const Locked locked(*connection_, false);
    if (stream_ == nullptr) return;
    // The callbacks carry a bare pointer to this object, so they are removed before the
    // disconnect, which can itself change the stream's state. The lock keeps one from being
    // halfway through meanwhile.
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  // With the lock held: creates the stream on `sink`, corked, and waits until it is ready.
  std::expected<void, HostError> connect(const std::string& sink) {
    const pa_sample_spec sample_spec{pulse_format(format_.format), format_.sample_rate, static_cast<std::uint8_t>(format_.channels)};
    if (pa_sample_spec_valid(&sample_spec) == 0) return std::unexpected(HostError{HostError::Kind::Other, "pulseaudio: formato inválido"});
    pa_channel_map map;
    pa_channel_map_init_auto(&map, sample_spec.channels, PA_CHANNEL_MAP_DEFAULT);
    stream_ = pa_stream_new(connection_->context(), "Quorvane", &sample_spec, &map);
    if (stream_ == nullptr) return std::unexpected(pulse_error(pa_context_errno(connection_->context()), "pulseaudio"));
    // Set before the callbacks are installed because on_write divides by them. Stereo 16-bit audio
    // has 4 bytes per frame and 2 per sample.
    frame_bytes_ = pa_frame_size(&sample_spec);
    sample_bytes_ = pa_sample_size(&sample_spec);
    pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
    pa_stream_set_write_callback(stream_, &PulseStream::on_write, this);
    pa_stream_set_moved_callback(stream_, &PulseStream::on_moved, this);
    pa_stream_set_underflow_callback(stream_, &PulseStream::on_underflow, this);
    // The stream runs from its opening on, silence included, so a new utterance waits behind
    // whatever the server holds: 40 ms in all, asked for in 10 ms steps, keeps that short while
    // leaving the render callback room on a busy machine.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // At 48000 Hz in stereo float, a frame is 8 bytes: 40 ms is 1920 frames or 15360 bytes, and
    // the 10 ms step below is 480 frames or 3840 bytes.
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLatencyUs, &sample_spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kRequestUs, &sample_spec));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // The latency flag makes the target cover the sink's own buffer too, and the two timing flags
    // supply what on_write needs to estimate playback time. Starting corked holds playback back
    // until start().
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY |
                                                      PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(stream_, sink.c_str(), &attr, flags, nullptr, nullptr) < 0) {
      return std::unexpected(pulse_error(pa_context_errno(connection_->context()), "pulseaudio"));
    }
    while (true) {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) return {};
      // A failure before the stream is ready is returned from here; on_state stays silent about
      // it, so the caller hears of it once.
      if (!PA_STREAM_IS_GOOD(state)) return std::unexpected(pulse_error(pa_context_errno(connection_->context()), "pulseaudio"));
      pa_threaded_mainloop_wait(connection_->loop());
    }
  }

  std::expected<void, HostError> start() override {
    const Locked locked(*connection_);
    if (!locked.result()) return std::unexpected(locked.result().error());
    // Uncorking is asynchronous, so this sleeps until on_done signals that the server has
    // answered.
    connection_->wait(pa_stream_cork(stream_, 0, &PulseStream::on_done, connection_->loop()));
    return {};
  }

 private:
  static void on_done(pa_stream*, int, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

  static void on_state(pa_stream* stream, void* user) {
    auto* self = static_cast<PulseStream*>(user);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // Only a stream that had been ready reports its loss through the callback. Earlier failures
    // are connect()'s to return.
    if (state == PA_STREAM_FAILED && self->ready_seen_) {
      self->on_error_(HostError{HostError::Kind::Other, "pulseaudio: el dispositivo de salida ya no está disponible"});
    }
    if (state == PA_STREAM_READY) self->ready_seen_ = true;
    pa_threaded_mainloop_signal(self->connection_->loop(), 0);
  }

  // Runs on the loop's thread with its lock held, like the other stream callbacks, so an error
  // callback that blocks stalls the whole connection.
  static void on_moved(pa_stream*, void* user) {
    static_cast<PulseStream*>(user)->on_error_(HostError{HostError::Kind::RouteChanged, {}});
  }

  static void on_underflow(pa_stream*, void* user) {
    static_cast<PulseStream*>(user)->on_error_(HostError{HostError::Kind::Xrun, {}});
  }

  // The server asks for `bytes`: render straight into its buffer.
  static void on_write(pa_stream* stream, std::size_t bytes, void* user) {
    auto* self = static_cast<PulseStream*>(user);
    // The buffer handed out may be smaller than the request, so the loop goes on until less than
    // one frame is left to fill.
    while (bytes >= self->frame_bytes_) {
      void* data = nullptr;
      std::size_t size = bytes;
      if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr) return;
      // Rounds down to whole frames, so that the channels stay aligned: with 8-byte frames, 1004
      // bytes become 1000.
      size -= size % self->frame_bytes_;
      const auto callback = Clock::now();
      auto playback = callback;
      pa_usec_t latency_us = 0;
      int negative = 0;
      // The latency is unknown until the first timing data arrives; playback then stays equal to
      // the callback time. With 40000 us reported, the first sample is expected 40 ms after the
      // callback.
      if (pa_stream_get_latency(stream, &latency_us, &negative) == 0 && negative == 0) {
        playback += std::chrono::microseconds(latency_us);
      }
      // The count is in samples over all channels, not frames: 3840 bytes of stereo float are 480
      // frames but 960 samples.
      self->render_(RenderBuffer{data, size / self->sample_bytes_, self->format_.format}, callback, playback);
      if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
      bytes -= size;
    }
  }

  std::shared_ptr<Connection> connection_;
  StreamFormat format_;
  RenderCallback render_;
  ErrorCallback on_error_;
  pa_stream* stream_ = nullptr;
  std::size_t frame_bytes_ = 1;
  std::size_t sample_bytes_ = 1;
  bool ready_seen_ = false;
};

class PulseHost : public AudioHost {
 public:
  explicit PulseHost(std::optional<std::string> server)
      : connection_(std::make_shared<Connection>(std::move(server))) {}

  std::string_view name() const override { return "PulseAudio"; }

  // The server names its default, and the name is looked up among the listed devices of that
  // direction. A failed query gives nullopt, and so does a default source that is a monitor, since
  // to_devices drops those.
  std::optional<HostDevice> default_device(Direction direction) override {
    auto query = run_query();
    if (!query) return std::nullopt;
    const std::string& wanted = direction == Direction::Output ? query->default_sink : query->default_source;
    for (const auto& device : to_devices(*query)) {
      const bool matches = direction == Direction::Output ? device.has_output : device.has_input;
      if (matches && device.uid == wanted) return device;
    }
    return std::nullopt;
  }

  std::expected<std::vector<HostDevice>, HostError> devices() override {
    auto query = run_query();
    if (!query) return std::unexpected(query.error());
    return to_devices(*query);
  }

  std::expected<StreamFormat, HostError> current_format(const HostDevice& device, Direction direction) override {
    auto query = run_query();
    if (!query) return std::unexpected(query.error());
    const std::size_t sinks = query->sink_count;
    for (std::size_t i = 0; i < query->ports.size(); ++i) {
      const PortInfo& port = query->ports[i];
      const bool is_output = i < sinks;
      // Direction is compared as well as name, because the position in the list is what tells a
      // sink from a source. A device without a uid matches nothing.
      if (port.name != device.uid || is_output != (direction == Direction::Output)) continue;
      const auto format = format_of(port.sample_spec.format);
      if (!format) {
        return std::unexpected(HostError{HostError::Kind::Other,
                                         std::string("formato de muestra no aceptado: ") +
                                             pa_sample_format_to_string(port.sample_spec.format)});
      }
      return StreamFormat{port.sample_spec.rate, port.sample_spec.channels, *format};
    }
    return std::unexpected(HostError{HostError::Kind::Other, "dispositivo no encontrado"});
  }

  std::expected<std::unique_ptr<HostStream>, HostError> build_output_stream(const HostDevice& device,
                                                                           const StreamFormat& format,
                                                                           RenderCallback render,
                                                                           ErrorCallback on_error) override {
    if (!device.uid) return std::unexpected(HostError{HostError::Kind::Other, "dispositivo sin nombre"});
    // Declared outside the block so that, if connecting fails, its destructor runs after the lock
    // below is released and takes the lock itself.
    auto stream = std::make_unique<PulseStream>(connection_, format, std::move(render), std::move(on_error));
    {
      const Locked locked(*connection_);
      if (!locked.result()) return std::unexpected(locked.result().error());
      auto connected = stream->connect(*device.uid);
      if (!connected) return std::unexpected(connected.error());
    }
    return stream;
  }

 private:
  // Asks the server afresh on each call, so nothing is cached and a device plugged in or removed
  // shows up at the next query.
  std::expected<Query, HostError> run_query() {
    const Locked locked(*connection_);
    if (!locked.result()) return std::unexpected(locked.result().error());
    Query query;
    query.connection = connection_.get();
    pa_context* context = connection_->context();
    connection_->wait(pa_context_get_server_info(context, &on_server, &query));
    connection_->wait(pa_context_get_sink_info_list(context, &on_sink, &query));
    // Must be read between the two list requests: the sinks are complete and no source has been
    // added. With 2 sinks and 3 sources, ports 0 and 1 are outputs and 2 to 4 inputs.
    query.sink_count = query.ports.size();
    connection_->wait(pa_context_get_source_info_list(context, &on_source, &query));
    return query;
  }

  static std::vector<HostDevice> to_devices(const Query& query) {
    std::vector<HostDevice> out;
    for (std::size_t i = 0; i < query.ports.size(); ++i) {
      const PortInfo& port = query.ports[i];
      if (port.monitor) continue;
      HostDevice device;
      // An empty name leaves uid unset instead of storing an empty string, and build_output_stream
      // refuses a device without one.
      if (!port.name.empty()) device.uid = port.name;
      if (!port.description.empty()) device.name = port.description;
      (i < query.sink_count ? device.has_output : device.has_input) = true;
      out.push_back(std::move(device));
    }
    return out;
  }

  std::shared_ptr<Connection> connection_;
};

}  // namespace

// Does not contact the server; the connection is made by the first query or stream, which is also
// where an unreachable server is reported.
std::unique_ptr<AudioHost> make_pulse_host(std::optional<std::string> server) {
  return std::make_unique<PulseHost>(std::move(server));
}

}  // namespace qv::voice_audio
