// qv/log/error.cpp - code names and Spanish texts of the log component's errors.
#include "qv/log/error.hpp"

namespace qv::log {

// Turns the component's error codes into fixed names and Spanish texts, and joins such a text with
// the detail of one failure.
std::string_view code_name(Code code) noexcept {
  switch (code) {
    case Code::CreateFolder: return "LOG_CREATE_FOLDER";
    case Code::OpenFile: return "LOG_OPEN_FILE";
    case Code::AlreadyInstalled: return "LOG_ALREADY_INSTALLED";
    case Code::ThreadSpawn: return "LOG_THREAD_SPAWN";
  }
  // Reached only by a value that matches no case, for example one cast from an integer.
  return "LOG_UNKNOWN";
}

std::string_view display_text(Code code) noexcept {
  switch (code) {
    case Code::CreateFolder: return "no se pudo crear la carpeta de registros";
    case Code::OpenFile: return "no se pudo abrir el archivo de registro";
    case Code::AlreadyInstalled: return "el registro del proceso ya está instalado";
    case Code::ThreadSpawn: return "no se pudo iniciar el hilo de escritura del registro";
  }
  return "error de registro desconocido";
}

std::string Error::message() const {
  std::string text(display_text(code));
  // `OpenFile` with detail "x.log: denied" gives "no se pudo abrir el archivo de registro: x.log:
  // denied"; without detail the colon is left out too.
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace qv::log
