/*
 * Checks that run_on_main_and_wait hands a step to an AppHandle's run_on_main and gives the
 * waiting caller that step's result. ThreadedApp runs each step on a thread of its own through
 * run_guarded, or drops it unrun. This lets the cases show a value, an error, a dropped step and a
 * broken invariant each reaching the waiter as the expected Result, and that the step ran off the
 * waiting thread.
 */
#include "shell/app_handle.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace vz::shell {
namespace {

// Runs each queued step on a thread of its own under the task boundary, or drops it unrun.
class ThreadedApp : public AppHandle {
 public:
  explicit ThreadedApp(bool drops) : drops_(drops) {}
  void run_on_main(Task fn) override {
    if (!drops_) threads_.emplace_back([fn = std::move(fn)]() mutable { run_guarded(std::move(fn)); });
  }
  void emit_all(std::string_view) override {}

 private:
  bool drops_;
  // std::jthread joins on destruction, so each step's thread has finished once a case's
  // ThreadedApp goes out of scope.
  std::vector<std::jthread> threads_;
};

using Result = std::expected<int, std::string>;

TEST(MainThread, WorkerWaitsForTheStepsResult) {
  struct Case {
    const char* name;
    bool dropped;
    std::function<Result()> step;
    Result result;
  };
  const Case cases[] = {
      {"value", false, [] { return Result(7); }, 7},
      {"error", false, [] { return Result(std::unexpect, "window not found: mini"); },
       Result(std::unexpect, "window not found: mini")},
      {"dropped unrun", true, [] { return Result(7); }, Result(std::unexpect, "command ended without an answer")},
      {"broken invariant", false, []() -> Result { broken_invariant("no window"); },
       Result(std::unexpect, "command ended without an answer")},
  };
  for (const Case& c : cases) {
    ThreadedApp app(c.dropped);
    testing::internal::CaptureStderr();
    // A dropped or broken step comes back as the error "command ended without an answer" rather
    // than leaving the wait hanging.
    EXPECT_EQ(run_on_main_and_wait(app, c.step), c.result) << c.name;
    testing::internal::GetCapturedStderr();
  }
}

TEST(MainThread, StepRunsOffTheWaitingThread) {
  ThreadedApp app(false);
  const auto waiting = std::this_thread::get_id();
  auto ran_on = run_on_main_and_wait(app, [] { return std::expected<std::thread::id, std::string>(std::this_thread::get_id()); });
  ASSERT_TRUE(ran_on);
  EXPECT_NE(*ran_on, waiting);
}

}  // namespace
}  // namespace vz::shell
