// qv/db/error.cpp - code names, Spanish texts and report texts of the database errors.
#include "qv/db/error.hpp"

namespace qv::db {

// Turns a database error into text: code_name() gives a fixed identifier, display_text() a Spanish
// phrase, and Error::message() joins that phrase or a prefix with the error's detail. Both
// switches name their codes one by one, so a new Code needs a case in each or it gets the unknown
// text.
std::string_view code_name(Code code) noexcept {
  switch (code) {
    case Code::Storage:
      return "DB_STORAGE";
    case Code::Io:
      return "DB_IO";
    case Code::WriterGone:
      return "DB_WRITER_GONE";
    case Code::WriterNoAnswer:
      return "DB_WRITER_NO_ANSWER";
    case Code::ReadInterrupted:
      return "DB_READ_INTERRUPTED";
    case Code::JournalMode:
      return "DB_JOURNAL_MODE";
    case Code::Migration:
      return "DB_MIGRATION";
    case Code::NewerSchema:
      return "DB_NEWER_SCHEMA";
    case Code::Invalid:
      return "DB_INVALID";
  }
  return "DB_UNKNOWN";
}

std::string_view display_text(Code code) noexcept {
  switch (code) {
    case Code::Storage:
      return "error de la base de datos";
    case Code::Io:
      return "error de entrada/salida";
    case Code::WriterGone:
      return "el hilo escritor terminó";
    case Code::WriterNoAnswer:
      return "el hilo escritor no respondió";
    case Code::ReadInterrupted:
      return "lectura interrumpida";
    case Code::JournalMode:
      return "no se pudo activar el modo WAL";
    case Code::Migration:
      return "migraciones";
    case Code::NewerSchema:
      return "la base de datos es de una versión más nueva del agente";
    case Code::Invalid:
      return "valor no válido";
  }
  return "error de base de datos desconocido";
}

// Storage and Io details already read as full messages and stand alone; the phrase replaces them
// only when they are empty. A JournalMode detail of "delete" gives "journal_mode=delete".
std::string Error::message() const {
  switch (code) {
    case Code::Storage:
    case Code::Io:
      return detail.empty() ? std::string(display_text(code)) : detail;
    case Code::JournalMode:
      return "journal_mode=" + detail;
    case Code::Migration:
    case Code::NewerSchema:
      return "migraciones: " + detail;
    default:
      break;
  }
  // The remaining codes put the phrase first, as in "valor no válido: la consulta no tiene ninguna
  // sentencia", and leave out the colon when there is no detail.
  std::string text(display_text(code));
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace qv::db
