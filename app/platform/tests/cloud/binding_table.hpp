// tests/cloud/binding_table.hpp - one table per binding: the request it must send and how it reads
// each answer, checked against the fake cloud.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../http/cloud_fixture.hpp"
#include "platform/cloud/call.hpp"
#include "qv/json/json.hpp"

namespace qv::app::platform::cloud::testing {

inline json::Value parse(const char* text) { return json::read_text<json::Value>(text).value(); }

inline http::ApiError api_error(std::uint16_t status, std::string code, json::Value details = nullptr) {
  return {http::ApiError::Api{status, std::move(code), std::move(details), std::nullopt}};
}

template <class T>
struct Answer {
  std::string name;
  unsigned status;
  std::string body;
  http::JsonAnswer<T> expected;
};

template <class T>
http::JsonAnswer<T> ok(T record) {
  return std::optional<T>(std::move(record));
}

// An answer body that must not read as the record: COMMON_INTERNAL with the 2xx status.
template <class T>
Answer<T> unreadable(std::string name, std::string body, unsigned status = 200) {
  return {std::move(name), status, std::move(body),
          std::unexpected(api_error(static_cast<std::uint16_t>(status), "COMMON_INTERNAL"))};
}

// What every binding answers alike: the empty result for 204 and for an empty 2xx body, the
// envelope's error for any other status, COMMON_INTERNAL for a body that is not one JSON value.
template <class T>
std::vector<Answer<T>> common_answers() {
  return {
      {"204", 204, "", std::optional<T>()},
      {"empty 200", 200, "", std::optional<T>()},
      {"empty 201", 201, "", std::optional<T>()},
      unreadable<T>("white space only", " "),
      unreadable<T>("not JSON", "<html>ok</html>"),
      unreadable<T>("two values", "{} {}", 201),
      {"error envelope", 403, R"({"error":{"code":"AUTH_FORBIDDEN","details":{"reason":"banned"},"extra":1}})",
       std::unexpected(api_error(403, "AUTH_FORBIDDEN", parse(R"({"reason":"banned"})")))},
      {"300 reads the envelope", 300, R"({"error":{"code":"COMMON_CONFLICT"}})",
       std::unexpected(api_error(300, "COMMON_CONFLICT"))},
      {"unreadable error body", 502, "Bad gateway", std::unexpected(api_error(502, "COMMON_INTERNAL"))},
  };
}

template <class T>
struct Binding {
  std::string method;
  std::string target;               // path with query, exactly as the cloud must receive it
  std::optional<std::string> body;  // the exact body bytes; none: no body and no content type
  std::function<Call<T>(http::ApiClient, std::string)> call;
  std::vector<Answer<T>> answers;  // the binding's own; the common ones are added after them
};

class BindingTest : public http::testing::CloudTest {
 protected:
  static constexpr const char* kToken = "tok-7";

  // Sends the binding once per answer and checks every request and every outcome.
  template <class T>
  void check(const Binding<T>& binding) {
    std::vector<Answer<T>> answers = binding.answers;
    for (Answer<T>& common : common_answers<T>()) answers.push_back(std::move(common));
    qv::testing::Route route = cloud.on(binding.method, binding.target.substr(0, binding.target.find('?')));
    for (const Answer<T>& answer : answers) route.reply(answer.status, answer.body);

    const std::size_t before = cloud.requests().size();
    for (const Answer<T>& answer : answers) {
      EXPECT_EQ(run(binding.call(client, kToken)), answer.expected) << binding.target << ": " << answer.name;
    }
    const std::vector<qv::testing::RecordedRequest> seen = cloud.requests();
    ASSERT_EQ(seen.size(), before + answers.size()) << binding.target;
    for (std::size_t i = before; i < seen.size(); ++i) {
      const qv::testing::RecordedRequest& request = seen[i];
      EXPECT_EQ(request.method, binding.method) << binding.target;
      EXPECT_EQ(request.target, binding.target);
      EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + kToken) << binding.target;
      if (binding.body) {
        EXPECT_EQ(request.body, *binding.body) << binding.target;
        EXPECT_EQ(request.header("Content-Type"), "application/json") << binding.target;
      } else {
        EXPECT_EQ(request.body, "") << binding.target;
        EXPECT_EQ(request.header("Content-Type"), std::nullopt) << binding.target;
      }
    }
  }
};

}  // namespace qv::app::platform::cloud::testing
