// updates/services/small_get.hpp - one GET whose short answer is read whole.
//
// The answer's head and body are collected; a body past 1 MiB ends the transfer and comes back
// marked too large (not as a transport failure), so a misbehaving server cannot make the agent
// hold an endless document. Used by the release endpoint's check and the manifest probe.
//
// Lives on: any thread; `small_get` blocks (call it on the blocking pool).
// Errors: the transport's text when no answer arrived.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "qv/http/transfer.hpp"

namespace qv::app::updates {

inline constexpr std::size_t kSmallAnswerMaxBytes = 1 << 20;

struct SmallAnswer {
  http::ReceivedHead head;
  std::string body;
  bool too_large = false;
};

[[nodiscard]] std::expected<SmallAnswer, std::string> small_get(http::HandlePool& pool, const http::Transfer& transfer);

}  // namespace qv::app::updates
