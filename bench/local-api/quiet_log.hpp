// bench/local-api/quiet_log.hpp - a log sink that drops everything, so logging costs the figures nothing.
#pragma once

#include <memory>

#include "qv/log/log.hpp"

namespace qv::bench {

class QuietLog final : public log::Sink {
 public:
  void write(const log::Record&) override {}
};

inline void silence_log() { log::set_sink(std::make_shared<QuietLog>()); }

}  // namespace qv::bench
