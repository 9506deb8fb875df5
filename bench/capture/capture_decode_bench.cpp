// bench/capture/capture_decode_bench.cpp - cost of turning webcast frames into LiveEvents.
//
// BM_DecodeFrame: one core, one frame per iteration as the page delivers it (Base64 text):
// Base64, gzip, push frame, batch, headers and normalisation of every message. Frames cycle
// through 256 pre-encoded ones, more ids than the duplicate window holds, so every message is
// new when it comes round again. Reports frames/s (items), wire MB/s (bytes), events/s and
// heap allocations per frame.
// BM_PipelineBus*: frames as the agent handles them, onto the bus with 1 and 7 subscribers that
// read their queues: a reader task plays the DevTools client's reader (the frame event, its frame
// decoded ahead, queued) and the pipeline task plays the capture runner (normalisation and
// publication), either as tasks of a Runtime (one worker per core) or all on one thread; reports
// events/s published (every one received by every subscriber) and deliveries/s.
// BM_DuplicateWindowAfterFill: the 2048-id window once full; reports allocations (expected 0).
// At the end: events/s with 7 subscribers (goal 100 000 on one thread and on the runtime) and the
// cost of an event with 7 subscribers over its cost with 1 (goal 1.5 at most), medians of five
// interleaved runs of the same process: single runs of one thread swing by a quarter on a shared
// machine, and the ratio takes the swing of both of its runs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "qv/async/clock.hpp"
#include "qv/async/queue.hpp"
#include "qv/async/runtime.hpp"
#include "qv/bench/figures.hpp"
#include "qv/testing/webcast_encoder.hpp"
#include "qv/text/encoding.hpp"
#include "qv/tiktok_capture/capture_pipeline.hpp"
#include "qv/tiktok_decoder/frame.hpp"
#include "qv/tiktok_decoder/normalizer.hpp"
#include "qv/tiktok_decoder/recent_ids.hpp"

namespace {

std::atomic<std::size_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace webcast = qv::testing::webcast;
namespace decoder = qv::tiktok_decoder;
namespace capture = qv::tiktok_capture;

constexpr int kFrames = 256;
constexpr std::int64_t kRoom = 7'300'000'000'000'000'001;

webcast::UserFields viewer(std::int64_t id) {
  return webcast::UserFields{.id = 6'800'000'000'000'000'000 + id,
                           .nickname = "Espectador " + std::to_string(id) + " 🌹",
                           .username = "viewer." + std::to_string(id),
                           .thumb = {"https://p16-sign.tiktokcdn.example/avatar/" + std::to_string(id) + "~100x100.webp",
                                     "https://p77-sign.tiktokcdn.example/avatar/" + std::to_string(id) + "~100x100.jpeg"},
                           .follow_status = id % 3,
                           .fans_club_level = static_cast<std::int32_t>(id % 20),
                           .is_subscribed = id % 5 == 0,
                           .badges = {{.scene = 8, .level = std::to_string(id % 40 + 1)}, {.scene = 10, .level = "3"}}};
}

// A batch of 15 messages as a live sends them: a three-step gift streak, chat, likes, a join, a
// follow, the viewer count and a method the agent does not read.
std::string frame_bytes(int index) {
  const std::int64_t base = 1'000'000 + static_cast<std::int64_t>(index) * 16;
  std::vector<webcast::BatchMessage> batch;
  for (int step = 1; step <= 3; ++step) {
    batch.push_back({"WebcastGiftMessage",
                     webcast::gift_message({.base = {.message_id = base + step, .room_id = kRoom},
                                            .gift_id = 5655,
                                            .repeat_count = step,
                                            .user = viewer(index % 50),
                                            .repeat_end = step == 3 ? 1 : 0,
                                            .group_id = 9'100'000'000'000'000'000 + index,
                                            .gift = webcast::GiftFields{.id = 5655,
                                                                      .type = 1,
                                                                      .diamond_count = 1,
                                                                      .name = "Rose",
                                                                      .image = {"https://p19-webcast.tiktokcdn.example/img/rose~tplv.png"}}})});
  }
  for (int i = 0; i < 5; ++i) {
    batch.push_back({"WebcastChatMessage",
                     webcast::chat_message({.base = {.message_id = base + 4 + i, .room_id = kRoom},
                                            .user = viewer(index % 50 + i),
                                            .content = "¡Qué buen directo! Saludos desde Sevilla 👋 #" + std::to_string(i)})});
  }
  for (int i = 0; i < 3; ++i) {
    batch.push_back({"WebcastLikeMessage", webcast::like_message({.base = {.message_id = base + 9 + i, .room_id = kRoom},
                                                                  .count = 15,
                                                                  .total = 100'000 + index,
                                                                  .user = viewer(i)})});
  }
  batch.push_back({"WebcastMemberMessage",
                   webcast::member_message({.base = {.message_id = base + 12, .room_id = kRoom}, .user = viewer(7), .value = 1})});
  batch.push_back({"WebcastSocialMessage",
                   webcast::social_message({.base = {.message_id = base + 13, .room_id = kRoom}, .user = viewer(8), .value = 1})});
  batch.push_back({"WebcastRoomUserSeqMessage",
                   webcast::viewers_message({.base = {.message_id = base + 14, .room_id = kRoom}, .total = 1200 + index, .total_user = 5000})});
  batch.push_back({"WebcastRankUpdateMessage", webcast::common({.message_id = base + 15, .room_id = kRoom})});
  return webcast::msg_frame(batch);
}

struct Frames {
  std::vector<std::string> base64;
  std::size_t wire_bytes = 0;  // summed over all frames
};

const Frames& frames() {
  static const Frames made = [] {
    Frames out;
    for (int i = 0; i < kFrames; ++i) {
      const std::string bytes = frame_bytes(i);
      out.wire_bytes += bytes.size();
      out.base64.push_back(qv::text::base64_encode(qv::text::as_bytes(bytes)));
    }
    return out;
  }();
  return made;
}

void BM_DecodeFrame(benchmark::State& state) {
  const Frames& input = frames();
  decoder::MessageNormalizer normalizer("https://api.quorvane.example");
  const auto live_id = qv::text::UuidGenerator().v7();
  std::vector<std::uint8_t> inflated;
  std::size_t index = 0;
  std::int64_t events = 0;
  std::int64_t mono_ms = 0;
  const std::size_t allocations_before = allocations.load();
  for (auto _ : state) {
    const std::string& text = input.base64[index];
    index = (index + 1) % input.base64.size();
    auto bytes = qv::text::base64_decode(text);
    auto messages = decoder::decode_frame(*bytes, inflated);
    const decoder::FrameTime time{1'797'268'805'123 + mono_ms, mono_ms};
    mono_ms += 10;
    for (const decoder::DecodedMessage& message : *messages) {
      decoder::NormalizeOutcome outcome = normalizer.normalize(message, live_id, time);
      events += std::holds_alternative<decoder::LiveEvent>(outcome) ? 1 : 0;
      benchmark::DoNotOptimize(outcome);
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(iterations * static_cast<double>(input.wire_bytes) / kFrames));
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
  state.counters["events/frame"] = static_cast<double>(events) / iterations;
  state.counters["allocs/frame"] = static_cast<double>(allocations.load() - allocations_before) / iterations;
  state.counters["wire B/frame"] = static_cast<double>(input.wire_bytes) / kFrames;
}
BENCHMARK(BM_DecodeFrame);

capture::CdpEvent frame_event(const std::string& base64) {
  return {"Network.webSocketFrameReceived", "S1",
          qv::json::Value{{"requestId", "R1"}, {"response", {{"opcode", 2}, {"payloadData", base64}}}}};
}

boost::asio::awaitable<void> read_all(capture::CaptureBus::Receiver receiver, std::atomic<std::int64_t>& received) {
  std::int64_t count = 0;
  while (auto event = co_await receiver.recv()) {
    benchmark::DoNotOptimize(**event);
    count += std::holds_alternative<decoder::LiveEvent>(**event) ? 1 : 0;
  }
  received.fetch_add(count);
}

boost::asio::awaitable<void> subscribe_all(capture::CaptureBus bus, std::vector<capture::CaptureBus::Receiver>& out,
                                           int count) {
  for (int i = 0; i < count; ++i) out.push_back(co_await bus.subscribe());
}

using DevToolsEvents = qv::async::QueueReceiver<capture::CdpEvent>;

// Queues the socket's creation and every frame as the DevTools client's reader does (each frame
// decoded ahead), then ends the stream. The queue has room for all of them.
boost::asio::awaitable<void> read_frames(qv::async::QueueSender<capture::CdpEvent> events) {
  capture::FrameDecoder decoder;
  capture::CdpEvent created{"Network.webSocketCreated", "S1",
                            qv::json::Value{{"requestId", "R1"}, {"url", "wss://h.example/webcast/im/push/v2/"}}};
  (void)events.try_send(std::move(created));
  for (const std::string& base64 : frames().base64) {
    capture::CdpEvent event = frame_event(base64);
    decoder.decode_ahead(event);
    (void)events.try_send(std::move(event));
  }
  co_return;
}

// Hands every event to the pipeline, as the capture runner does, then lets go of the bus, so the
// subscribers' queues close once drained.
boost::asio::awaitable<void> run_pipeline(std::unique_ptr<capture::CaptureBus> bus, qv::async::Clock& clock,
                                          DevToolsEvents events) {
  auto context = std::make_unique<capture::PipelineContext>(
      *bus, clock, capture::LiveTracker("https://api.quorvane.example", "rosa.fan", false));
  context->page_session_id = "S1";
  context->live_page_open = true;
  context->state = capture::CaptureState::Streaming;
  while (auto event = co_await events.recv()) {
    (void)co_await capture::capture_pipeline_dispatch(*context, *event);
  }
}

void report_pipeline(benchmark::State& state, std::int64_t published, int subscribers) {
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(published), benchmark::Counter::kIsRate);
  state.counters["deliveries/s"] =
      benchmark::Counter(static_cast<double>(published * subscribers), benchmark::Counter::kIsRate);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFrames), benchmark::Counter::kIsRate);
}

// Publisher and subscribers as tasks of a Runtime (one worker per core): a subscriber that waits
// on its empty queue is woken once per frame, on whichever worker is idle.
void BM_PipelineBusRuntime(benchmark::State& state) {
  const auto subscribers = static_cast<int>(state.range(0));
  qv::async::Runtime runtime;
  qv::async::SystemClock clock;
  std::atomic<std::int64_t> received{0};
  std::int64_t published = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto bus = std::make_unique<capture::CaptureBus>();
    std::vector<capture::CaptureBus::Receiver> receivers;
    runtime.spawn(subscribe_all(*bus, receivers, subscribers)).wait();
    std::vector<qv::async::TaskHandle> readers;
    for (auto& receiver : receivers) readers.push_back(runtime.spawn(read_all(std::move(receiver), received)));
    receivers.clear();
    const std::int64_t before = received.load();
    state.ResumeTiming();

    auto [events_tx, events_rx] = qv::async::bounded<capture::CdpEvent>(kFrames + 1);
    const qv::async::TaskHandle pipeline = runtime.spawn(run_pipeline(std::move(bus), clock, std::move(events_rx)));
    runtime.spawn(read_frames(std::move(events_tx))).wait();
    pipeline.wait();
    for (const auto& reader : readers) reader.wait();
    published += subscribers == 0 ? 0 : (received.load() - before) / subscribers;
  }
  report_pipeline(state, published, subscribers);
}
BENCHMARK(BM_PipelineBusRuntime)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// Publisher and subscribers on one thread: the cost of the pipeline and the bus themselves.
void BM_PipelineBusOneThread(benchmark::State& state) {
  const auto subscribers = static_cast<int>(state.range(0));
  qv::async::SystemClock clock;
  std::atomic<std::int64_t> received{0};
  std::int64_t published = 0;
  for (auto _ : state) {
    state.PauseTiming();
    boost::asio::io_context io;
    auto bus = std::make_unique<capture::CaptureBus>();
    std::vector<capture::CaptureBus::Receiver> receivers;
    boost::asio::co_spawn(io, subscribe_all(*bus, receivers, subscribers), boost::asio::detached);
    io.run();
    io.restart();
    for (auto& receiver : receivers) boost::asio::co_spawn(io, read_all(std::move(receiver), received), boost::asio::detached);
    receivers.clear();
    const std::int64_t before = received.load();
    state.ResumeTiming();

    auto [events_tx, events_rx] = qv::async::bounded<capture::CdpEvent>(kFrames + 1);
    boost::asio::co_spawn(io, run_pipeline(std::move(bus), clock, std::move(events_rx)), boost::asio::detached);
    boost::asio::co_spawn(io, read_frames(std::move(events_tx)), boost::asio::detached);
    io.run();
    published += subscribers == 0 ? 0 : (received.load() - before) / subscribers;
  }
  report_pipeline(state, published, subscribers);
}
BENCHMARK(BM_PipelineBusOneThread)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DuplicateWindowAfterFill(benchmark::State& state) {
  decoder::RecentIds window;
  std::uint64_t id = 1;
  for (; id <= decoder::RecentIds::kWindow; ++id) benchmark::DoNotOptimize(window.check_and_record(id));
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(window.check_and_record(id));
    benchmark::DoNotOptimize(window.check_and_record(id - 100));  // a repeat inside the window
    ++id;
  }
  state.counters["allocations"] = static_cast<double>(allocations.load() - before);
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_DuplicateWindowAfterFill);

void print_capture_figures(const qv::bench::FiguresReporter& reporter) {
  std::printf("\ncapture bus, medians of interleaved runs:\n");
  for (const char* where : {"OneThread", "Runtime"}) {
    const std::string name = std::string("BM_PipelineBus") + where;
    const auto one = reporter.figure(name + "/1/real_time", "events/s");
    const auto seven = reporter.figure(name + "/7/real_time", "events/s");
    qv::bench::print_figure(name + " events/s, 1 subscriber", one, "events/s");
    qv::bench::print_figure(name + " events/s, 7 subscribers", seven, "events/s");
    qv::bench::print_ratio(name + " 7 subscribers / goal of 100000 events/s", seven, 100'000.0, ">= 1");
    qv::bench::print_ratio(name + " cost per event, 7 over 1 subscriber", one, seven, "<= 1.5");
  }
}

}  // namespace

int main(int argc, char** argv) {
  qv::bench::FiguresReporter reporter;
  qv::bench::run_with_figures(argc, argv, reporter, 5);
  print_capture_figures(reporter);
  return 0;
}
