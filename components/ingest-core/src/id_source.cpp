// qv/ingest_core/id_source.cpp - the process's source of version-7 batch ids.
#include "qv/ingest_core/id_source.hpp"

namespace qv::ingest_core {

text::Uuid UuidV7Source::next_id() {
  const std::lock_guard lock(mutex_);
  return generator_.v7();
}

}  // namespace qv::ingest_core
