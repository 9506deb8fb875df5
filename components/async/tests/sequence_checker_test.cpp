// tests/sequence_checker_test.cpp - the debug sequence check binds, rejects and rebinds.
#include "qv/async/sequence_checker.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace qv::async {
namespace sequence_checker_test {
namespace {

// The join comes before the return, so the plain bool is written and read without a race.
bool check_on_other_thread(const SequenceChecker& checker) {
  bool valid = false;
  std::thread([&] { valid = checker.on_valid_sequence(); }).join();
  return valid;
}

TEST(SequenceChecker, BindsToTheFirstThreadThatChecks) {
  if (!SequenceChecker::kEnabled) {
    GTEST_SKIP() << "sequence checks are compiled out of release builds";
  }
  SequenceChecker checker;
  EXPECT_TRUE(checker.on_valid_sequence());
  // The check above bound the checker to this thread, so any other thread is refused. The refused
  // check must not rebind it, which the next line confirms.
  EXPECT_FALSE(check_on_other_thread(checker));
  EXPECT_TRUE(checker.on_valid_sequence());
}

TEST(SequenceChecker, DetachLetsANewOwnerBind) {
  if (!SequenceChecker::kEnabled) {
    GTEST_SKIP() << "sequence checks are compiled out of release builds";
  }
  SequenceChecker checker;
  EXPECT_TRUE(checker.on_valid_sequence());
  // Detaching clears the owner without choosing a new one: the next thread to check becomes the
  // owner, and the old one is then refused.
  checker.detach();
  EXPECT_TRUE(check_on_other_thread(checker));  // the other thread now owns it
  EXPECT_FALSE(checker.on_valid_sequence());
}

TEST(SequenceChecker, StrandCheckerAsksItsPredicate) {
  if (!SequenceChecker::kEnabled) {
    GTEST_SKIP() << "sequence checks are compiled out of release builds";
  }
  bool on_strand = true;
  // The flag is captured by reference and the predicate is asked again at each check, so changing
  // the flag changes the answer without a rebind.
  SequenceChecker checker([&on_strand] { return on_strand; });
  EXPECT_TRUE(checker.on_valid_sequence());
  on_strand = false;
  EXPECT_FALSE(checker.on_valid_sequence());
}

}  // namespace
}  // namespace sequence_checker_test
}  // namespace qv::async
