// qv/ingest_core/id_source.hpp - where new batch ids come from.
//
// Every batch id is a fresh version-7 UUID (its first 48 bits are Unix milliseconds). One
// `UuidV7Source` serves the whole process, so ids drawn later sort after earlier ones even when the
// recorder and the seal scheduler both seal. Tests supply their own source to get fixed ids.
//
// Lives on: any thread; `UuidV7Source` serialises its callers.
#pragma once

#include <mutex>

#include "qv/text/ids.hpp"

namespace qv::ingest_core {

class IdSource {
 public:
  virtual ~IdSource() = default;
  [[nodiscard]] virtual text::Uuid next_id() = 0;
};

class UuidV7Source final : public IdSource {
 public:
  // The system wall clock and the system's random source.
  UuidV7Source() = default;
  explicit UuidV7Source(text::UuidGenerator generator) : generator_(std::move(generator)) {}

  [[nodiscard]] text::Uuid next_id() override;

 private:
  std::mutex mutex_;  // guards the generator's last millisecond and bits for the one draw
  text::UuidGenerator generator_;
};

}  // namespace qv::ingest_core
