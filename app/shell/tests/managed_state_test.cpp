// Tests of the managed state: one value per type, the first registration wins.
#include "shell/managed_state.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::app::shell {
namespace managed_state_test {
namespace {

// Registers values by type in a ManagedState and checks that a second value of the same type is
// refused while the first one stays.
struct Service {
  int id = 0;
};
struct Other {};

TEST(ManagedState, FirstRegistrationWinsAndNamesKeepTheirOrder) {
  ManagedState state;
  EXPECT_EQ(state.get<Service>(), nullptr);
  EXPECT_TRUE(state.manage("Service", std::make_shared<Service>(Service{1})));
  EXPECT_FALSE(state.manage("Service again", std::make_shared<Service>(Service{2})));
  // A null pointer is refused and its name is not listed, so Other is still free for the next
  // step.
  EXPECT_FALSE(state.manage<Other>("null", nullptr));
  EXPECT_EQ(state.get<Service>()->id, 1);
  const auto other = state.get_or_manage<Other>("Other", [] { return std::make_shared<Other>(); });
  // The second factory's object is not used; the same pointer comes back.
  EXPECT_EQ(state.get_or_manage<Other>("Other", [] { return std::make_shared<Other>(); }), other);
  EXPECT_EQ(state.registered_names(), (std::vector<std::string>{"Service", "Other"}));
  state.clear();
  EXPECT_EQ(state.get<Service>(), nullptr);
}

}  // namespace
}  // namespace managed_state_test
}  // namespace qv::app::shell
