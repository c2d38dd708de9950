#include "common/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(Runtime, StrandsSerialiseOnePartAndNotTheOther) {
  vz::Runtime rt(2);
  auto audio = rt.make_strand();
  auto wallet = rt.make_strand();
  std::mutex m;
  std::vector<std::string> order;
  auto note = [&](std::string s) { std::lock_guard l(m); order.push_back(std::move(s)); };
  std::promise<void> release_first;
  auto gate = release_first.get_future().share();
  std::promise<void> wallet_done;

  rt.spawn_on(audio, [&] { note("audio1 start"); gate.wait(); note("audio1 end"); });
  rt.spawn_on(audio, [&] { note("audio2"); });
  rt.spawn_on(wallet, [&] { note("wallet"); wallet_done.set_value(); });
  // The wallet task completes while the first audio task still holds its strand.
  ASSERT_EQ(wallet_done.get_future().wait_for(5s), std::future_status::ready);
  release_first.set_value();
  rt.join();
  const std::vector<std::string> audio_only = [&] {
    std::vector<std::string> v;
    for (auto& s : order) if (s != "wallet") v.push_back(s);
    return v;
  }();
  EXPECT_EQ(audio_only, (std::vector<std::string>{"audio1 start", "audio1 end", "audio2"}));
  EXPECT_LT(std::find(order.begin(), order.end(), "wallet"), std::find(order.begin(), order.end(), "audio1 end"));
}

TEST(Runtime, TaskWaitingForItsStrandHoldsNoWorker) {
  // One worker only: queued audio tasks must not stop a plain task from running.
  vz::Runtime rt(1);
  auto audio = rt.make_strand();
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i) rt.spawn_on(audio, [&] { ++ran; });
  std::promise<void> plain;
  rt.spawn([&] { plain.set_value(); });
  EXPECT_EQ(plain.get_future().wait_for(5s), std::future_status::ready);
  rt.join();
  EXPECT_EQ(ran.load(), 5);
}

// Work runs in place only while nothing of the strand is queued or running: a task still waiting
// for a worker counts, as does a step of a Later on the strand; once they have ended it runs again.
TEST(Strand, RunsHereOnlyWhileNothingIsQueuedOrRunning) {
  vz::Runtime rt(1);
  auto strand = rt.make_strand();
  int here = 0;
  const auto run_here = [&] { return strand.run_here_if_idle([&] { ++here; }); };
  const auto idle_again = [&] {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!run_here()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  };
  EXPECT_TRUE(run_here());

  std::promise<void> release_worker;
  auto worker_gate = release_worker.get_future().share();
  rt.spawn([&] { worker_gate.wait(); });  // holds the only worker
  std::promise<void> queued_ran;
  rt.spawn_on(strand, [&] { queued_ran.set_value(); });
  EXPECT_FALSE(run_here()) << "a task not yet started";
  release_worker.set_value();
  ASSERT_EQ(queued_ran.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(idle_again());

  vz::Later<int> later(strand, std::make_shared<int>(0));
  std::promise<void> step_started, release_step;
  auto step_gate = release_step.get_future().share();
  later.post([&](int&) {
    step_started.set_value();
    step_gate.wait();
  });
  ASSERT_EQ(step_started.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(run_here()) << "a step running";
  release_step.set_value();
  EXPECT_TRUE(idle_again());
  rt.join();
  EXPECT_EQ(here, 3);
}

// Threads start as work needs them: none for an idle runtime, one more for a task that waits on a
// step of another, never more than the limit.
TEST(Runtime, StartsThreadsAsWorkNeedsThemWithinItsLimit) {
  using Result = std::expected<int, std::string>;
  vz::Runtime rt(3);
  vz::Later<int> later(rt.make_strand(), std::make_shared<int>(7));
  EXPECT_EQ(rt.threads_started(), 0u);
  std::promise<Result> answer;
  rt.spawn([&] { answer.set_value(later.run_and_wait([](int& v) { return Result(v); })); });
  EXPECT_EQ(answer.get_future().get(), Result(7));
  EXPECT_EQ(rt.threads_started(), 2u);
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::atomic<int> waiting{0};
  for (int i = 0; i < 5; ++i) rt.spawn([&] { ++waiting; gate.wait(); });
  for (auto deadline = std::chrono::steady_clock::now() + 5s; waiting < 3 && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(rt.threads_started(), 3u);
  release.set_value();
  rt.join();
  EXPECT_EQ(waiting.load(), 5);
}

TEST(Runtime, BrokenInvariantEndsOnlyTheTask) {
  vz::Runtime rt(1);
  std::atomic<bool> after{false};
  testing::internal::CaptureStderr();
  rt.spawn([] { vz::broken_invariant("flat filter cannot be computed"); });
  rt.spawn([&] { after = true; });
  rt.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "flat filter cannot be computed\n");
  EXPECT_TRUE(after);

  testing::internal::CaptureStderr();
  auto t = vz::spawn_thread("vevozodid-spectrum", [] { throw vz::BrokenInvariant("thread gone"); });
  t.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "thread gone\n");
  EXPECT_EQ(vz::kernel_thread_name("vevozodid-spectrum"), "vevozodid-spect");
}

// A task owns what it carries: the sender it holds answers from the worker, or closes its
// channel when the task ends on a broken invariant.
TEST(Runtime, TasksOwnWhatTheyCarry) {
  vz::Runtime rt(1);
  auto strand = rt.make_strand();
  auto [plain_tx, plain_rx] = vz::OneShot<int>::make();
  auto [strand_tx, strand_rx] = vz::OneShot<int>::make();
  auto [broken_tx, broken_rx] = vz::OneShot<int>::make();
  rt.spawn([tx = std::move(plain_tx)]() mutable { tx.send(1); });
  rt.spawn_on(strand, [tx = std::move(strand_tx)]() mutable { tx.send(2); });
  testing::internal::CaptureStderr();
  rt.spawn([tx = std::move(broken_tx)] { vz::broken_invariant("no answer"); });
  EXPECT_EQ(plain_rx.wait(), 1);
  EXPECT_EQ(strand_rx.wait(), 2);
  EXPECT_EQ(broken_rx.wait(), std::nullopt);
  rt.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "no answer\n");
}

TEST(OneShot, DeliversOnceOrCloses) {
  {
    auto [tx, rx] = vz::OneShot<std::string>::make();
    std::thread t([tx = std::move(tx)]() mutable { tx.send("/music"); });
    EXPECT_EQ(rx.wait(), "/music");
    t.join();
  }
  {
    auto [tx, rx] = vz::OneShot<int>::make();
    std::thread t([tx = std::move(tx)]() mutable { auto dropped = std::move(tx); });
    EXPECT_EQ(rx.wait(), std::nullopt);
    t.join();
  }
}

// A value behind a strand: a waited step sees every step queued before it, and a step that never
// answers gives the waiting task the one text for that.
TEST(Later, RunAndWaitAnswersAfterEarlierStepsOrWithTheNoAnswerText) {
  using Result = std::expected<std::vector<int>, std::string>;
  vz::Runtime rt(2);
  vz::Later<std::vector<int>> later(rt.make_strand(), std::make_shared<std::vector<int>>());
  for (int i = 1; i <= 3; ++i) later.post([i](std::vector<int>& v) { v.push_back(i); });
  EXPECT_EQ(later.run_and_wait([](std::vector<int>& v) { return Result(v); }), Result(std::vector<int>{1, 2, 3}));
  EXPECT_EQ(later.run_and_wait([](std::vector<int>&) { return Result(std::unexpect, "LOCKED"); }),
            Result(std::unexpect, "LOCKED"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(later.run_and_wait([](std::vector<int>&) -> Result { vz::broken_invariant("no vault"); }),
            Result(std::unexpect, "command ended without an answer"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "no vault\n");
  // A step handed to nothing is dropped unrun.
  EXPECT_EQ(vz::post_and_wait([](vz::Task) {}, [] { return Result(std::vector<int>{7}); }),
            Result(std::unexpect, "command ended without an answer"));
}
