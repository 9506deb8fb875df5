// tests/error_test.cpp - stable codes and the texts callers report for each kind of failure.
#include "qv/db/error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::db {
namespace error_test {
namespace {

// Checks from one table that failure codes keep their fixed names and that `Error::message()`
// builds the expected text from code and detail.
struct Case {
  Code code;
  std::string detail;
  std::string name;
  std::string message;
};

TEST(Error, CodesAndReportedTexts) {
  // Three shapes occur: the detail alone (Storage, Io), a fixed sentence that needs no detail
  // (WriterGone, WriterNoAnswer), and a prefix followed by the detail, as in "journal_mode=" plus
  // "memory".
  const Case cases[] = {
      {Code::Storage, "database is locked", "DB_STORAGE", "database is locked"},
      {Code::Io, "/x/data: Permission denied", "DB_IO", "/x/data: Permission denied"},
      {Code::WriterGone, "", "DB_WRITER_GONE", "el hilo escritor terminó"},
      {Code::WriterNoAnswer, "", "DB_WRITER_NO_ANSWER", "el hilo escritor no respondió"},
      {Code::ReadInterrupted, "boom", "DB_READ_INTERRUPTED", "lectura interrumpida: boom"},
      {Code::JournalMode, "memory", "DB_JOURNAL_MODE", "journal_mode=memory"},
      {Code::Migration, "migración 7: x", "DB_MIGRATION", "migraciones: migración 7: x"},
      {Code::NewerSchema, "versión 11", "DB_NEWER_SCHEMA", "migraciones: versión 11"},
      {Code::Invalid, "nombre", "DB_INVALID", "valor no válido: nombre"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(code_name(c.code), c.name);
    EXPECT_FALSE(display_text(c.code).empty());
    EXPECT_EQ((Error{c.code, c.detail}.message()), c.message);
  }
  // With no detail to show, Storage falls back to its general display text, so the message is
  // never blank.
  EXPECT_EQ((Error{Code::Storage, ""}.message()), display_text(Code::Storage));
}

}  // namespace
}  // namespace error_test
}  // namespace qv::db
