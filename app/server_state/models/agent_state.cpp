// server_state/models/agent_state.cpp - reading the document.
#include "server_state/models/agent_state.hpp"

#include "qv/json/strict_reader.hpp"

namespace qv::app::server_state {

bool AgentState::flag(std::string_view name) const {
  const auto found = flags.find(std::string(name));
  return found != flags.end() && found->second;
}

std::expected<AgentState, std::string> parse_agent_state(std::string_view text) {
  auto read = json::read_text<AgentState>(text);
  if (!read) return std::unexpected("agent/state ilegible: " + read.error().message);
  return std::move(*read);
}

}  // namespace qv::app::server_state
