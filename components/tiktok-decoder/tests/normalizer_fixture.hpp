// tests/normalizer_fixture.hpp - a MessageNormalizer with fixed ids and time, fed from encoded payloads.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

#include "qv/testing/webcast_encoder.hpp"
#include "qv/text/encoding.hpp"
#include "qv/text/time_format.hpp"
#include "qv/tiktok_decoder/normalizer.hpp"

namespace qv::tiktok_decoder::testing {

namespace webcast = qv::testing::webcast;

inline constexpr std::string_view kCloud = "https://api.quorvane.test";
inline constexpr std::int64_t kWallMs = 1'797'268'805'123;  // 2026-12-14T17:20:05.123Z
inline constexpr std::int64_t kRoom = 7'300'000'000'000'000'001;

inline text::UuidGenerator fixed_ids() {
  return text::UuidGenerator([] { return kWallMs; },
                             [](std::span<std::uint8_t> out) {
                               for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i);
                             });
}

class NormalizerFixture {
 public:
  NormalizerFixture() : normalizer(kCloud, fixed_ids()) {}

  // Normalises `payload` as a message of `method` with the id and room its common part holds.
  NormalizeOutcome feed(std::string_view method, const std::string& payload, std::uint64_t id,
                        std::uint64_t room = kRoom) {
    payloads_.push_back(payload);
    const DecodedMessage message{method, text::as_bytes(payloads_.back()), id, room};
    return normalizer.normalize(message, live_id, time);
  }

  // The event of the outcome; fails the test when there is none.
  static const LiveEvent* event_of(const NormalizeOutcome& outcome) { return std::get_if<LiveEvent>(&outcome); }

  // The event of the outcome, or an empty event and a test failure.
  static LiveEvent event(const NormalizeOutcome& outcome) {
    if (std::holds_alternative<LiveEvent>(outcome)) return std::get<LiveEvent>(outcome);
    ADD_FAILURE() << "the message gave no event";
    return LiveEvent{};
  }

  void advance(std::int64_t ms) {
    time.wall_ms += ms;
    time.mono_ms += ms;
  }

  MessageNormalizer normalizer;
  text::Uuid live_id = *text::Uuid::parse_canonical("01890a5d-ac96-774b-bcce-b302099a8057");
  FrameTime time{kWallMs, 50'000};

 private:
  std::deque<std::string> payloads_;  // the views of a DecodedMessage point into these
};

inline webcast::UserFields viewer(std::int64_t id) {
  std::string handle = "v";  // appended, not prefixed: GCC 12 at -O3 misreports "v" + text (-Wrestrict)
  handle += std::to_string(id);
  return webcast::UserFields{.id = id, .username = handle};
}

}  // namespace qv::tiktok_decoder::testing
