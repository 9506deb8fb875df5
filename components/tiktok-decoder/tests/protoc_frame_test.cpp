// Tests the reader against frames we did not encode: protoc and gzip build one from tests/protoc.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "normalizer_fixture.hpp"
#include "qv/json/value.hpp"
#include "qv/tiktok_decoder/frame.hpp"

namespace qv::tiktok_decoder {
namespace protoc_frame_test {
namespace {

using testing::NormalizerFixture;

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

TEST(ProtocFrame, DecodesAndNormalisesEveryMessage) {
  const std::string path = QV_PROTOC_FRAME;
  ASSERT_FALSE(path.empty()) << "protoc was not found when the build was configured (Debian package protobuf-compiler)";
  const std::string frame = read_file(QV_PROTOC_FRAME);
  ASSERT_FALSE(frame.empty()) << path;

  std::vector<std::uint8_t> inflated;
  auto messages = decode_frame(text::as_bytes(frame), inflated);
  ASSERT_TRUE(messages.has_value()) << messages.error().message();
  ASSERT_EQ(messages->size(), 8U);

  NormalizerFixture f;
  std::vector<std::string> events;
  std::optional<std::uint8_t> control;
  for (const DecodedMessage& message : *messages) {
    EXPECT_EQ(message.room_id, 7'300'000'000'000'000'001U) << message.method;
    const NormalizeOutcome outcome = f.normalizer.normalize(message, f.live_id, f.time);
    if (const auto* event = std::get_if<LiveEvent>(&outcome)) {
      json::OrderedValue out = event->to_json();
      if (event->type == EventKind::Viewers) out["id"] = "ag:<generated>";
      events.push_back(json::to_text(out));
    }
    if (const auto* code = std::get_if<ControlCode>(&outcome)) control = code->code;
  }
  const std::string common =
      R"("ts":"2026-12-14T17:20:05.123Z","live_id":"01890a5d-ac96-774b-bcce-b302099a8057","game_id":null,)"
      R"("room_id":"7300000000000000001","test":false,)";
  const std::string avatar = "https://api.quorvane.test/v1/media/avatars/default.png";
  const std::string no_badges =
      R"("badges":{"moderator":false,"subscriber":false,"follower":false,"top_gifter":false,"fan_club_level":0,"gifter_level":0}})";
  const std::vector<std::string> expected = {
      R"({"v":1,"id":"tt:7001","type":"gift",)" + common +
          R"("user":{"user_id":"6800000000000000001","unique_id":"rosa.fan","nickname":"Señora Rosa 🌹",)"
          R"("avatar_url":"https://p16.example/a.jpg","badges":{"moderator":false,"subscriber":true,"follower":true,)"
          R"("top_gifter":true,"fan_club_level":12,"gifter_level":27}},)"
          R"("gift":{"gift_id":"5655","name":"Rose","image_url":"https://p16.example/rose.png","roblox_image_id":null,)"
          R"("count":3,"diamonds_unit":1,"diamonds_total":3,"streakable":true,)"
          R"("streak":{"streak_id":"9100000000000000001","total":3,"ended":false}},)"
          R"("comment":null,"like":null,"viewers":null,"subscribe":null})",
      R"({"v":1,"id":"tt:7002","type":"comment",)" + common + R"("user":{"user_id":"42","unique_id":"ana_1","nickname":"Ana",)" +
          R"("avatar_url":")" + avatar +
          R"(","badges":{"moderator":true,"subscriber":false,"follower":false,"top_gifter":false,"fan_club_level":0,"gifter_level":0}},)"
          R"("gift":null,"comment":{"text":"¡Hola, directo! 👋"},"like":null,"viewers":null,"subscribe":null})",
      R"({"v":1,"id":"tt:7003","type":"like",)" + common + R"("user":{"user_id":"43","unique_id":"ben","nickname":"",)" +
          R"("avatar_url":")" + avatar + R"(",)" + no_badges +
          R"(,"gift":null,"comment":null,"like":{"count":15,"total":0},"viewers":null,"subscribe":null})",
      R"({"v":1,"id":"tt:7004","type":"join",)" + common + R"("user":{"user_id":"44","unique_id":"44","nickname":"",)" +
          R"("avatar_url":")" + avatar + R"(",)" + no_badges +
          R"(,"gift":null,"comment":null,"like":null,"viewers":null,"subscribe":null})",
      R"({"v":1,"id":"tt:7005","type":"share",)" + common + R"("user":{"user_id":"45","unique_id":"cleo","nickname":"",)" +
          R"("avatar_url":")" + avatar + R"(",)" + no_badges +
          R"(,"gift":null,"comment":null,"like":null,"viewers":null,"subscribe":null})",
      R"({"v":1,"id":"tt:7006","type":"subscribe",)" + common + R"("user":{"user_id":"46","unique_id":"dan","nickname":"",)" +
          R"("avatar_url":")" + avatar +
          R"(","badges":{"moderator":false,"subscriber":true,"follower":false,"top_gifter":false,"fan_club_level":0,"gifter_level":0}},)"
          R"("gift":null,"comment":null,"like":null,"viewers":null,"subscribe":{"months":1200}})",
      R"({"v":1,"id":"ag:<generated>","type":"viewers",)" + common +
          R"("user":null,"gift":null,"comment":null,"like":null,"viewers":{"current":1234,"total_unique":null},"subscribe":null})",
  };
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(events[i], expected[i]) << i;
  EXPECT_EQ(control, 2);
}

}  // namespace
}  // namespace protoc_frame_test
}  // namespace qv::tiktok_decoder
