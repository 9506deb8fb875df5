// qv/roblox_uplink/error.hpp - why an outbox job, a token or the transport's client failed.
//
// Each value carries one text, the engine's message for `Sqlite`, and `message()` shows it after
// its Spanish prefix: "error de SQLite: no such table: roblox_outbox".
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::roblox_uplink {

// Values are only ever appended.
enum class Code : std::uint8_t {
  Sqlite,            // a statement of an outbox job failed; text = the engine's message
  UnknownState,      // a stored game state is none of the three; text = the stored value
  TokenUnavailable,  // the access token or its refresh failed; text = that error's display text
  StoreUnavailable,  // the store could not run a job, or the job gave no answer
  HttpClient,        // the transport's HTTP client could not be built; text = the client's error
};

// Stable upper-case code: "ROBLOX_UPLINK_SQLITE", "ROBLOX_UPLINK_UNKNOWN_STATE",
// "ROBLOX_UPLINK_TOKEN_UNAVAILABLE", "ROBLOX_UPLINK_STORE_UNAVAILABLE", "ROBLOX_UPLINK_HTTP_CLIENT".
[[nodiscard]] std::string_view code_name(Code code) noexcept;

// The Spanish prefix: "error de SQLite", "estado de juego desconocido", "token no disponible",
// "base local no disponible", "cliente HTTP".
[[nodiscard]] std::string_view display_text(Code code) noexcept;

struct UplinkError {
  Code code;
  std::string text;

  // The prefix, ": " and the text.
  [[nodiscard]] std::string message() const;

  friend bool operator==(const UplinkError&, const UplinkError&) = default;
};

// The texts a store puts into StoreUnavailable for a writer that is gone, a job the writer dropped
// and a job that ended without sending its result.
inline constexpr std::string_view kWriterGoneText = "el hilo escritor terminó";
inline constexpr std::string_view kWriterNoAnswerText = "el hilo escritor no respondió";
inline constexpr std::string_view kNoResultText = "la base no devolvió resultado";

}  // namespace qv::roblox_uplink
