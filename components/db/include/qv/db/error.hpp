// qv/db/error.hpp - errors of the local database layer.
//
// Every failure of opening, migrating, writing or reading the store is one of these values. The
// detail carries the engine's message, the operating system's text or what went wrong, and
// `message()` gives the text the rest of the agent reports and logs ("el hilo escritor terminó",
// "migraciones: ...", "journal_mode=memory", or the engine's own message).
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::db {

// Values are only ever appended.
enum class Code : std::uint8_t {
  Storage,          // an error of the database engine; detail = its message
  Io,               // a folder or the writer thread could not be made; detail = the OS text
  WriterGone,       // the writer thread has ended, so the job could not be queued
  WriterNoAnswer,   // the job ended on the writer without answering (it threw or was dropped)
  ReadInterrupted,  // a read ended without a result; detail = what stopped it
  JournalMode,      // WAL could not be enabled; detail = the mode the engine answered
  Migration,        // a migration failed and was rolled back; detail = the failing script and SQL
  NewerSchema,      // the file's schema version is above the migrations this agent knows
  Invalid,          // a value the layer refuses before it reaches the engine
};

// Stable upper-case code: "DB_STORAGE", "DB_IO", "DB_WRITER_GONE", "DB_WRITER_NO_ANSWER",
// "DB_READ_INTERRUPTED", "DB_JOURNAL_MODE", "DB_MIGRATION", "DB_NEWER_SCHEMA", "DB_INVALID".
[[nodiscard]] std::string_view code_name(Code code) noexcept;

// Spanish text for people.
[[nodiscard]] std::string_view display_text(Code code) noexcept;

struct Error {
  Code code;
  std::string detail;

  // Storage and Io: the detail (the display text when it is empty). JournalMode: "journal_mode="
  // and the detail. Migration and NewerSchema: "migraciones: " and the detail. Every other code:
  // the display text, then ": " and the detail when there is one.
  [[nodiscard]] std::string message() const;
};

}  // namespace qv::db
