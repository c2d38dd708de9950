/*
 * Checks that run_on_stack_thread runs its body on a separate thread with at least the requested
 * stack and joins it. It reports a throwing body as success and a refused thread as an error.
 */
#include "main/stack_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

namespace vz::app {
namespace {

TEST(StackThread, RunsOnItsOwnThreadWithTheGivenStackAndIsJoined) {
  std::size_t stack = 0;
  std::thread::id ran_on;
  ASSERT_TRUE(run_on_stack_thread(kConfigStackBytes, [&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    ran_on = std::this_thread::get_id();
  }));
  EXPECT_EQ(kConfigStackBytes, 8388608u);
  // At least, not equal: the stack the thread reports may be larger than the one requested.
  EXPECT_GE(stack, kConfigStackBytes);
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(StackThread, AFailedBodyStillReturnsAndANoThreadIsAnError) {
  EXPECT_TRUE(run_on_stack_thread(kConfigStackBytes, [] { throw std::runtime_error("config broke"); }));
  // A stack size below the minimum is refused by the system.
  auto refused = run_on_stack_thread(1, [] {});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("os error"), std::string::npos);
}

}  // namespace
}  // namespace vz::app
