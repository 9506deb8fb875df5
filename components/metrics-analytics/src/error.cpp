// qv/metrics_analytics/error.cpp - codes and texts of the argument checks.
#include "qv/metrics_analytics/error.hpp"

namespace qv::metrics_analytics {

// Maps an error code to its stable name and its Spanish text.
std::string_view code_name(Code code) noexcept {
  switch (code) {
    case Code::ValidationFailed: return "COMMON_VALIDATION_FAILED";
  }
  // Reached only by a value that is no enumerator, which a cast could produce.
  return "COMMON_VALIDATION_FAILED";
}

std::string_view display_text(Code code) noexcept {
  switch (code) {
    case Code::ValidationFailed: return "los datos de la consulta de métricas no son válidos";
  }
  return "los datos de la consulta de métricas no son válidos";
}

}  // namespace qv::metrics_analytics
