// qv/json/error.hpp - the error of a failed read.
//
// A read reports its first problem as one English line ("missing field `user_id`"). The texts are
// part of the contract with the web UI and the cloud, so they stay in English and carry no
// position, except syntax errors of a JSON text, which name a line and column.
//
// Lives on: any thread (plain value).
#pragma once

#include <string>

namespace qv::json {

struct ReadError {
  std::string message;

  friend bool operator==(const ReadError&, const ReadError&) = default;
};

}  // namespace qv::json
