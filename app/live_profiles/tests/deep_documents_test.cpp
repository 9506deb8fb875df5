// Tests of deeply nested profile documents at each way in: a profile file, a stored row and the
// cloud's answer. Up to the JSON reader's nesting cap a text is read as any other; past it, by one
// level or by a hundred thousand, it is refused as unreadable and nothing copies it.
#include <gtest/gtest.h>

#include <fstream>

#include "cloud_fixture.hpp"
#include "files_fixture.hpp"

namespace qv::app::live_profiles {
namespace deep_documents_test {
namespace {

using namespace testing;

// A profile nested `depth` levels in all: the document, its rules, a draft rule (kept as it is
// written) and, inside that rule, arrays for the levels left.
std::string deep_profile(std::size_t depth) {
  const std::size_t arrays = depth - 3;
  return R"({"schema": "live-profile/v1", "name": "Deep", "games": [], "rules": [)"
         R"({"rule_id": "d", "name": "D", "enabled": false, "nest": )" +
         std::string(arrays, '[') + std::string(arrays, ']') + "}]}";
}

struct DepthCase {
  std::size_t depth;
  bool accepted;
};
constexpr DepthCase kDepths[] = {{json::kMaxDepth, true}, {json::kMaxDepth + 1, false}, {100000, false}};

using DeepDocuments = ProfileFilesFixture;

TEST_F(DeepDocuments, AProfileFileIsImportedUpToTheCapAndIsNoProfileFilePastIt) {
  for (const DepthCase& c : kDepths) {
    const auto sealed = seal_profile_text(deep_profile(c.depth), kTestKey);
    ASSERT_TRUE(sealed.has_value());
    const fs::path path = file("deep-" + std::to_string(c.depth) + ".quorvane");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(sealed->data()),
                                                static_cast<std::streamsize>(sealed->size()));
    const auto answer = imported(path.string());
    if (c.accepted) {
      ASSERT_TRUE(answer.has_value()) << c.depth << ": " << answer.error().code;
      EXPECT_EQ((*answer)["profile"]["name"], "Deep");
    } else {
      ASSERT_FALSE(answer.has_value()) << c.depth;
      EXPECT_EQ(answer.error().code, "COMMON_VALIDATION_FAILED") << c.depth;
      ASSERT_EQ(answer.error().fields.size(), 1U);
      EXPECT_EQ(answer.error().fields[0].rule, "format") << c.depth;
    }
  }
  EXPECT_EQ(run(profiles_->list())->size(), 1U) << "only the profile within the cap is stored";
}

TEST_F(DeepDocuments, AStoredRowIsReadUpToTheCapAndHasNoDocumentPastIt) {
  for (const DepthCase& c : kDepths) {
    const std::string id = "deep-" + std::to_string(c.depth);
    execute("INSERT INTO live_profiles (profile_id, doc_json, profile_version, server_version, dirty, deleted, "
            "updated_at_ms) VALUES ('" + id + "', '" + deep_profile(c.depth) + "', 1, 1, 0, 0, 5)");
    const auto loaded = run(profiles_->load(id));
    ASSERT_TRUE(loaded.has_value()) << c.depth << ": " << loaded.error().code;
    if (c.accepted) {
      EXPECT_EQ(loaded->profile["rules"][0]["rule_id"], "d") << c.depth;
    } else {
      EXPECT_TRUE(loaded->profile.is_null()) << c.depth;
    }
  }
}

using DeepCloudProfiles = CloudFixture;

TEST_F(DeepCloudProfiles, AProfileIsPulledWhenItsAnswerIsWithinTheCapAndLeftInTheCloudPastIt) {
  sign_in("u-1");
  std::string items;
  for (const DepthCase& c : kDepths) {
    const std::string id = "deep-" + std::to_string(c.depth);
    items += (items.empty() ? "" : ",") + std::string(R"({"profile_id": ")") + id + R"(", "profile_version": 1})";
    // The answer {"profile": ...} holds the document one level down.
    fake_.on("GET", std::string(kProfilesPath) + "/" + id)
        .reply(200, R"({"profile": )" + deep_profile(c.depth - 1) + "}");
  }
  fake_.on("GET", std::string(kProfilesPath)).reply(200, R"({"items": [)" + items + "]}");
  static_cast<void>(sync());
  for (const DepthCase& c : kDepths) {
    EXPECT_EQ(row("deep-" + std::to_string(c.depth)).has_value(), c.accepted) << c.depth;
  }
}

}  // namespace
}  // namespace deep_documents_test
}  // namespace qv::app::live_profiles
