// tests/decode_envelope_fuzz_test.cpp - the fuzz entry over deterministic mutations of real envelopes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The signature libFuzzer calls. Its definition has to be linked into this test, and the C linkage
// must match.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace decode_envelope_fuzz_test {
namespace {

// With a fixed generator seed, a given build replays the same inputs, so a failure can be
// reproduced. The four seeds take turns, 5000 rounds each.
TEST(DecodeEnvelopeFuzz, MutatedEnvelopesNeverCrashTheDecoder) {
  const std::vector<std::string> seeds = {
      R"({"v":1,"type":"ping","id":"p","data":{"ts":1}})",
      R"([1,"hello","h",{"server_time":"t","config_versions":{"0190a8b2-0000-7000-8000-00000000000a":3},"roblox_sessions":[["s","0190a8b2-0000-7000-8000-00000000000a","u","x"]]}])",
      R"({"v":1,"type":"test.event","id":"e","data":{"game_id":"0190a8b2-0000-7000-8000-00000000000a","event":{"a":[1,{"b":null}]}}})",
      std::string(200, '[') + std::string(200, ']'),
  };
  // Mostly characters with a meaning in JSON, plus a control character and 0xff, a byte that never
  // occurs in valid UTF-8.
  const std::string alphabet = "{}[]\",:0123456789-.eE tfnul\\v\x01\xff";
  std::mt19937_64 random(20260101);
  for (int round = 0; round < 20'000; ++round) {
    std::string input = seeds[round % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 8);
    // Erasing can empty the input; stopping there keeps the modulo below from dividing by zero.
    for (int e = 0; e < edits && !input.empty(); ++e) {
      const std::size_t at = random() % input.size();
      switch (random() % 3) {
        case 0:
          input[at] = alphabet[random() % alphabet.size()];
          break;
        case 1:
          input.erase(at, 1 + random() % 4);
          break;
        default:
          // substr copies the 1 to 8 bytes before the insertion, so the string can take in a piece
          // of itself.
          input.insert(at, input.substr(random() % input.size(), 1 + random() % 8));
      }
    }
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
  }
}

}  // namespace
}  // namespace decode_envelope_fuzz_test
