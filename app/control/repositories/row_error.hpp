// control/repositories/row_error.hpp - a stored row that could not be read back.
//
// Lives on: any thread (plain value).
#pragma once

#include <expected>
#include <string>

namespace qv::app::control {

struct UnreadableRow {
  std::string key;     // the row's id as stored
  std::string reason;  // which column failed and why
};

template <class T>
using RowRead = std::expected<T, UnreadableRow>;

}  // namespace qv::app::control
