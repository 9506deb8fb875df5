// tests/ownership_fixture.hpp - an ownership verifier over a real database, the fake cloud and a
// signed-in user, with helpers to read and plant its table rows.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "capture/ownership/gift_uploads.hpp"
#include "capture/ownership/ownership_cache.hpp"
#include "capture/ownership/ownership_verifier.hpp"
#include "qv/text/time_format.hpp"
#include "tests/fixture.hpp"

namespace qv::app::capture {

// Readable failures: the variant's name and its handles.
inline void PrintTo(const OwnershipDecision& decision, std::ostream* out) {
  if (const auto* v = std::get_if<OwnershipDecision::Verified>(&decision.value)) {
    *out << "Verified(" << v->unique_id << ", " << tiktok_capture::as_str(v->result) << ")";
  } else if (const auto* m = std::get_if<OwnershipDecision::Mismatch>(&decision.value)) {
    *out << "Mismatch(" << m->linked_unique_id << ", " << m->presented_unique_id << ")";
  } else {
    *out << (std::holds_alternative<OwnershipDecision::Taken>(decision.value) ? "Taken" : "Unavailable");
  }
}

inline void PrintTo(const VerifyOutcome& outcome, std::ostream* out) {
  constexpr const char* kNames[] = {"Linked", "Mismatch", "Taken", "Locked", "Retryable", "Failed"};
  *out << kNames[outcome.value.index()];
  if (const auto* m = std::get_if<VerifyOutcome::Mismatch>(&outcome.value)) {
    *out << "(" << m->linked_unique_id << ", " << m->presented_unique_id << ")";
  } else if (const auto* l = std::get_if<VerifyOutcome::Locked>(&outcome.value)) {
    *out << "(" << l->linked_unique_id << ")";
  }
}

inline void PrintTo(const OwnershipRow& row, std::ostream* out) {
  *out << "{" << row.user_id << ", " << row.tiktok_user_id << ", " << row.unique_id << ", " << row.verified_at << "}";
}

}  // namespace qv::app::capture

namespace qv::app::capture::testing {

using auth::testing::error_body;

inline constexpr std::string_view kLinkPath = "/v1/account/links/tiktok";
inline constexpr std::string_view kAnaLinkDto =
    R"({"tiktok_user_id":"7001","unique_id":"ana.live","nickname":"Ana","verified_by":"agent",)"
    R"("linked_at":"2026-03-01T10:00:00Z","updated_at":"2026-03-01T10:00:00Z"})";

inline std::string linked_body(std::string_view link = kAnaLinkDto) {
  return R"({"result":"linked","ownership":"verified","tiktok":)" + std::string(link) + "}";
}

inline tiktok_capture::TikTokAccount ana() { return {"7001", "ana.live", "Ana"}; }

class VerifierFixture : public auth::testing::AuthFixture {
 protected:
  VerifierParts parts() { return VerifierParts{*database, *api, *tokens, &clock}; }

  void sign_in() { install(); }

  [[nodiscard]] std::optional<OwnershipRow> row(std::string user_id = "u-1") {
    auto loaded = run(read_ownership_row(*database, std::move(user_id)));
    EXPECT_TRUE(loaded.has_value());
    return loaded.value_or(std::nullopt);
  }
  void plant(OwnershipRow planted) {
    auto written = run(write_ownership_row(*database, std::move(planted)));
    ASSERT_TRUE(written.has_value());
  }
  // A row for u-1 confirming the TikTok id `tiktok_user_id`, `age_ms` before now.
  OwnershipRow aged_row(std::string tiktok_user_id, std::int64_t age_ms) {
    return {"u-1", std::move(tiktok_user_id), "ana.live", text::format_rfc3339_offset(clock.now_ms() - age_ms)};
  }
  void plant_upload(std::string region, std::string uploaded_at, std::string user_id = "u-1") {
    auto written = run(record_gift_upload(*database, std::move(user_id), std::move(region), std::move(uploaded_at)));
    ASSERT_TRUE(written.has_value());
  }

  [[nodiscard]] std::string now_text() const { return text::format_rfc3339_offset(clock.now_ms()); }

  OwnershipVerifier verifier{parts()};
};

}  // namespace qv::app::capture::testing
