// qv/db/engine_error.cpp - the engine's message as the detail of a Storage error.
#include "engine_error.hpp"

#include <string>

namespace qv::db::detail {

Error engine_error(sqlite3* handle, int status) {
  const char* text = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(status);
  return Error{Code::Storage, std::string(text != nullptr ? text : sqlite3_errstr(status))};
}

}  // namespace qv::db::detail
