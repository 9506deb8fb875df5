// qv/local_api/overlay_commands.hpp - the commands of an overlay's action buttons.
//
// A button's `do` list holds objects {"cmd", "source", "seconds"}: "start"/"open", "new_round",
// "reset", "pause", "resume", "add", "end"/"close". `parse_overlay_command` reads the whole list
// (the first bad element is the error); `run_overlay_commands` runs the commands in order on one
// overlay's runtime, and the first failing one ends the run with those before it applied. The
// errors are Spanish texts for the streamer.
//
// Lives on: the caller's thread; `run_overlay_commands` runs under the overlay lock.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qv/json/value.hpp"
#include "qv/local_api/overlay_ops.hpp"

namespace qv::local_api {

namespace command {
struct Start {
  std::string source;
  std::optional<std::int64_t> seconds_ms;
  friend bool operator==(const Start&, const Start&) = default;
};
struct NewRound {
  friend bool operator==(const NewRound&, const NewRound&) = default;
};
struct Reset {
  std::optional<std::string> source;
  friend bool operator==(const Reset&, const Reset&) = default;
};
struct Pause {
  std::string source;
  friend bool operator==(const Pause&, const Pause&) = default;
};
struct Resume {
  std::string source;
  friend bool operator==(const Resume&, const Resume&) = default;
};
struct Add {
  std::string source;
  std::int64_t seconds_ms = 0;
  friend bool operator==(const Add&, const Add&) = default;
};
struct End {
  std::string source;
  friend bool operator==(const End&, const End&) = default;
};
}  // namespace command

using OverlayCommand = std::variant<command::Start, command::NewRound, command::Reset, command::Pause,
                                    command::Resume, command::Add, command::End>;

[[nodiscard]] std::expected<std::vector<OverlayCommand>, std::string> parse_overlay_command(const json::Value::array_t& list);

std::expected<void, std::string> run_overlay_commands(OverlayRuntime& runtime, const std::vector<OverlayCommand>& commands,
                                                     std::int64_t now_ms);

// The source of that name, or "la fuente «{}» no existe".
[[nodiscard]] std::expected<SourceState*, std::string> find_source(OverlayRuntime& runtime, std::string_view name);

}  // namespace qv::local_api
