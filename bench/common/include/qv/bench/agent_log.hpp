// qv/bench/agent_log.hpp - a benchmark logs as the agent's log file does: from Info up.
//
// The default sink writes every record, debug lines included, to standard error; a benchmark that
// logs a debug line per event would measure terminal writes instead of the code. The agent's
// file drops those lines, so the benchmarks drop them too and print the rest in one short line.
#pragma once

#include <cstdio>
#include <memory>

#include "qv/log/file_sink.hpp"
#include "qv/log/log.hpp"

namespace qv::bench {

class AgentLevelLog final : public log::Sink {
 public:
  void write(const log::Record& record) override {
    if (record.level < log::kFileMinLevel) return;
    std::fprintf(stderr, "%.*s %.*s\n", static_cast<int>(record.target.size()), record.target.data(),
                 static_cast<int>(record.key.size()), record.key.data());
  }
};

inline void log_as_agent() { static_cast<void>(log::set_sink(std::make_shared<AgentLevelLog>())); }

}  // namespace qv::bench
