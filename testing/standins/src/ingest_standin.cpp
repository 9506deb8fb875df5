// standins/ingest_standin.cpp - batch uploads, kept in memory, and the live detail made from them.
#include "ingest_standin.hpp"

#include <mutex>
#include <optional>
#include <set>

#include "qv/testing/gunzip.hpp"

namespace qv::testing::standins {

// Takes uploaded batches through one POST route, keeps each new one in a shared vector, and
// computes live details from that vector on request instead of storing them. The route handler
// holds its own shared pointer to the state, so the state stays valid for it even after the
// IngestStandin is destroyed. Both detail queries end in the same summing function; the one for
// the running live first picks a live id from the newest batches.
struct IngestStandin::State {
  mutable std::mutex mutex;  // guards batches; the server thread writes, tests read
  std::vector<IngestedBatch> batches;
};

namespace {

constexpr std::size_t kMaxInflatedBytes = 64 * 1024 * 1024;

ComputedReply schema_error(const char* path) {
  return error(422, "COMMON_VALIDATION_FAILED", {{"reason", "schema"}, {"path", path}});
}

// `contains` is false for anything but an object, so a `live` that is a number or a list fails
// here before the const `operator[]`, which needs the key to exist.
bool is_text(const json& value, const char* key) { return value.contains(key) && value[key].is_string(); }

// The checks run from the outside in and the first failure is the one reported, so a body with
// several problems names just one path. Only the exact header value "gzip" leads to inflation;
// otherwise the body is read as plain text.
ComputedReply take_batch(IngestStandin::State& state, const RecordedRequest& request) {
  const bool gzipped = request.header("Content-Encoding").value_or("") == "gzip";
  const std::optional<std::string> text =
      gzipped ? gunzip(request.body, kMaxInflatedBytes) : std::optional(request.body);
  if (!text) return schema_error("/");
  // With exceptions off, malformed text parses to a discarded value, which is not an object and so
  // gets the same "/" answer as a list or a number.
  json document = json::parse(*text, nullptr, false);
  if (!document.is_object()) return schema_error("/");
  if (document.value("schema_version", json()) != "ingest/v1") return schema_error("/schema_version");
  if (!is_text(document, "batch_id")) return schema_error("/batch_id");
  if (!document.contains("live") || !is_text(document["live"], "live_id")) return schema_error("/live/live_id");
  const std::string batch_id = document["batch_id"];
  // One lock covers both the duplicate scan and the append; otherwise two uploads of the same id
  // could both be queued.
  std::lock_guard lock(state.mutex);
  for (const IngestedBatch& kept : state.batches) {
    if (kept.batch_id == batch_id) return answer(202, {{"status", "duplicate"}, {"batch_id", batch_id}});
  }
  const bool final = document.value("final", false);
  // Braced initialisers run left to right, so the live id is copied out before the document is
  // moved. Keep the move last.
  state.batches.push_back({batch_id, document["live"]["live_id"], final, std::move(document)});
  return answer(202, {{"status", "queued"}, {"batch_id", batch_id}});
}

// A missing, negative, fractional or non-numeric figure counts as 0, so one odd row cannot spoil a
// sum.
std::uint64_t count_of(const json& row, const char* key) {
  return row.contains(key) && row[key].is_number_unsigned() ? row[key].get<std::uint64_t>() : 0;
}

// The detail of one live from its batches, oldest first.
json live_detail(const std::vector<const json*>& documents) {
  // The live's identity and start come from its first batch, so `documents` must not be empty.
  const json& live = documents.front()->at("live");
  json detail = {{"live_id", live.at("live_id")},
                 {"room_id", live.value("room_id", "")},
                 {"unique_id", live.value("unique_id", "")},
                 {"observer", live.value("observer", false)},
                 {"status", "active"},
                 {"started_at", live.value("started_at", "")},
                 {"ended_at", nullptr},
                 {"end_reason", nullptr},
                 {"summary_updated_at", now_text()},
                 {"game_sessions", json::array()},
                 {"live_counters", nullptr}};
  std::uint64_t diamonds = 0, gifts = 0, likes = 0, comments = 0, follows = 0, shares = 0, subscribes = 0, peak = 0;
  std::set<std::string> gifters;
  std::set<std::string> minutes;
  for (const json* document : documents) {
    if (document->value("final", false)) {
      detail["status"] = "ended";
      detail["ended_at"] = document->at("live").value("ended_at", json());
      detail["end_reason"] = document->at("live").value("end_reason", json());
    }
    for (const json& gift : document->value("gifts", json::array())) {
      gifts += count_of(gift, "count");
      diamonds += count_of(gift, "diamonds_total");
      // A set, so a viewer who gives in several batches is one gifter.
      gifters.insert(gift.value("viewer_id", ""));
    }
    comments += document->value("comments", json::array()).size();
    for (const json& interaction : document->value("interactions", json::array())) {
      const std::string type = interaction.value("type", "");
      follows += type == "follow" ? 1 : 0;
      shares += type == "share" ? 1 : 0;
      subscribes += type == "subscribe" ? 1 : 0;
    }
    for (const json& minute : document->value("minutes", json::array())) {
      likes += count_of(minute, "likes");
      peak = std::max(peak, count_of(minute, "viewers"));
      minutes.insert(minute.value("minute_ts", ""));
    }
  }
  // Counts distinct minute stamps, so a minute present in two batches lasts 60 seconds, not 120;
  // three different stamps give 180.
  detail["duration_s"] = minutes.size() * 60;
  detail["totals"] = {{"diamonds", diamonds}, {"gifts", gifts},       {"likes", likes},
                      {"comments", comments}, {"follows", follows},   {"shares", shares},
                      {"subscribes", subscribes}, {"viewers_peak", peak}};
  detail["gifters"] = gifters.size();
  return detail;
}

}  // namespace

IngestStandin::IngestStandin(RouteTable& routes) : state_(std::make_shared<State>()) {
  routes.authed_raw("POST", "/v1/ingest/batches",
                    [state = state_](const RecordedRequest& request) { return take_batch(*state, request); });
}

std::optional<json> IngestStandin::uploaded_detail(const std::string& live_id) const {
  // Held until the sum is done: the pointers gathered below point into the vector, and an append
  // could reallocate it under them.
  std::lock_guard lock(state_->mutex);
  std::vector<const json*> documents;
  for (const IngestedBatch& batch : state_->batches) {
    if (batch.live_id == live_id) documents.push_back(&batch.document);
  }
  if (documents.empty()) return std::nullopt;
  return live_detail(documents);
}

std::optional<json> IngestStandin::running_live() const {
  std::string live_id;
  {
    // This scope must close before `uploaded_detail` is called, because that locks the same
    // non-recursive mutex.
    std::lock_guard lock(state_->mutex);
    for (auto batch = state_->batches.rbegin(); batch != state_->batches.rend() && live_id.empty(); ++batch) {
      live_id = batch->live_id;
    }
    // A final batch anywhere in the live's history ends it, even if later batches followed. An
    // older live still unfinished is not considered instead.
    for (const IngestedBatch& batch : state_->batches) {
      if (batch.live_id == live_id && batch.final) return std::nullopt;
    }
  }
  if (live_id.empty()) return std::nullopt;
  return uploaded_detail(live_id);
}

// Returns a copy, so callers can read it without the lock while uploads go on.
std::vector<IngestedBatch> IngestStandin::batches() const {
  std::lock_guard lock(state_->mutex);
  return state_->batches;
}

}  // namespace qv::testing::standins
