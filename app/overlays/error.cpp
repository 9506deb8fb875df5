// overlays/error.cpp - codes and display texts of the overlay package errors.
#include "overlays/error.hpp"

namespace qv::app::overlays {

// Maps each error code to fixed texts, one for programs and one for people. The switches have no
// default, so a compiler can warn of an unhandled enumerator; the last return answers values
// outside the enum.
std::string_view code_name(Code code) noexcept {
  switch (code) {
    case Code::ManifestInvalid: return "OVERLAYS_MANIFEST_INVALID";
    case Code::IndexInvalid: return "OVERLAYS_INDEX_INVALID";
  }
  return "OVERLAYS_MANIFEST_INVALID";
}

std::string_view display_text(Code code) noexcept {
  switch (code) {
    case Code::ManifestInvalid: return "el paquete de overlays no es válido";
    case Code::IndexInvalid: return "el índice de paquetes de overlays no es válido";
  }
  return "el paquete de overlays no es válido";
}

}  // namespace qv::app::overlays
