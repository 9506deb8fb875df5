// platform/errors/conversions.hpp - how failures become the `CommandError` a command answers.
//
// A `PlatformError` always becomes "COMMON_INTERNAL" after the error event "ipc.internal_error"
// (field `error`, the Spanish display form); its text never reaches the UI. An `AuthError` keeps
// what the UI can use: a cloud code only when the embedded catalogue lists it ("COMMON_INTERNAL"
// otherwise), the cloud's retry delay, and the field details and reason read from its details.
// A network failure becomes "NETWORK" with the key "common:toast.offline".
//
// Lives on: any thread (stateless apart from the catalogue, see error_catalog.hpp).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors/auth_error.hpp"
#include "platform/errors/command_error.hpp"
#include "platform/errors/platform_error.hpp"
#include "qv/json/value.hpp"

namespace qv::app::platform {

[[nodiscard]] CommandError command_error_from_platform(PlatformError error);
[[nodiscard]] CommandError command_error_from_auth(AuthError error);
// The failure a command answers for an `AuthError`.
[[nodiscard]] inline std::unexpected<CommandError> auth_failed(AuthError error) {
  return std::unexpected(command_error_from_auth(std::move(error)));
}

// The field details of a cloud error's details: the elements of its "fields" array that are
// objects whose "field" and "rule" are strings or numbers (a number as its JSON text, 13 -> "13"),
// with "param" read the same way or empty; other elements are skipped.
[[nodiscard]] std::vector<FieldError> cloud_field_errors(const json::Value& details);
// The details' "reason" when it is a string.
[[nodiscard]] std::optional<std::string> cloud_reason(const json::Value& details);

}  // namespace qv::app::platform
