// standins/ingest_standin.hpp - the cloud's side of the live recordings: batches and live detail.
//
// POST "/v1/ingest/batches" takes the agent's gzip "ingest/v1" document as the cloud does: 202
// {"status":"queued"} the first time a batch id arrives, 202 {"status":"duplicate"} after that,
// 422 "COMMON_VALIDATION_FAILED" with details {reason "schema", path} for a body that is not such
// a document. Every batch taken is kept, so tests and the metrics routes (metrics_standin.hpp)
// see the uploaded lives: `uploaded_detail` sums a live's batches into its detail, and
// `running_live` is the detail of the newest uploaded live while it has no final batch.
//
// Lives on: the FakeCloud's server thread; `batches` from any thread (the state has a mutex).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "route_kit.hpp"

namespace qv::testing::standins {

struct IngestedBatch {
  std::string batch_id;
  std::string live_id;
  bool final = false;
  json document;  // the whole "ingest/v1" document
};

class IngestStandin {
 public:
  explicit IngestStandin(RouteTable& routes);

  // A live's detail summed from its batches; nothing for a live never uploaded.
  [[nodiscard]] std::optional<json> uploaded_detail(const std::string& live_id) const;
  // The detail of the live of the newest batch, while that live has no final batch.
  [[nodiscard]] std::optional<json> running_live() const;

  // The batches taken so far, in arrival order.
  [[nodiscard]] std::vector<IngestedBatch> batches() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qv::testing::standins
