// qv/voice_native_sys/status.cpp - stable names of the runtime's status values.
#include "qv/voice_native_sys/status.hpp"

namespace qv::voice_native_sys {

std::string_view status_name(Status status) {
  switch (status) {
    case Status::Success: return "SUCCESS";
    case Status::Failed: return "FAILED";
    case Status::AllocFailed: return "ALLOC_FAILED";
    case Status::InvalidArgument: return "INVALID_ARGUMENT";
    case Status::InvalidGraph: return "INVALID_GRAPH";
  }
  return "UNKNOWN";
}

}  // namespace qv::voice_native_sys
