#include "httpserver/server/ThreadPool.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Holds workers inside a task until released.
class Gate {
public:
    void wait() { opened_.wait(); }
    void open() { promise_.set_value(); }

private:
    std::promise<void> promise_;
    std::shared_future<void> opened_ = promise_.get_future().share();
};

// Fills every worker with a task blocked on the gate and waits until they all run.
void occupy_workers(ThreadPool& pool, Gate& gate, int workers)
{
    std::atomic<int> running{0};
    for (int i = 0; i < workers; ++i) {
        ASSERT_TRUE(pool.Enqueue([&gate, &running] {
            ++running;
            gate.wait();
        }));
    }
    while (running < workers)
        std::this_thread::yield();
}

// A burst queued while every worker sleeps must reach them all, round after round (a wake-up lost
// would strand a task behind a sleeping worker).
TEST(ThreadPool, BurstsReachEverySleepingWorker)
{
    constexpr int kWorkers = 6;
    ThreadPool pool(kWorkers, 100);
    pool.Start();
    for (int round = 0; round < 20; ++round) {
        // Time for every worker to fall asleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Shared: a worker may still be leaving the gate when the next round begins.
        auto gate = std::make_shared<Gate>();
        auto running = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < kWorkers; ++i) {
            ASSERT_TRUE(pool.Enqueue([gate, running] {
                ++*running;
                gate->wait();
            }));
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (*running < kWorkers && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        const int reached = *running;
        gate->open();
        ASSERT_EQ(reached, kWorkers) << "round " << round;
    }
    pool.Stop(false);
}

// The processor clocks of every worker of the pool, learnt from a task on each.
std::vector<clockid_t> worker_clocks(ThreadPool& pool, int workers)
{
    std::mutex mutex;
    std::vector<clockid_t> clocks;
    // Shared: the workers may still be leaving the gate when this returns.
    auto gate = std::make_shared<Gate>();
    std::atomic<int> running{0};
    for (int i = 0; i < workers; ++i) {
        EXPECT_TRUE(pool.Enqueue([&mutex, &clocks, &running, gate] {
            clockid_t clock;
            pthread_getcpuclockid(pthread_self(), &clock);
            {
                std::lock_guard<std::mutex> lock(mutex);
                clocks.push_back(clock);
            }
            ++running;
            gate->wait();
        }));
    }
    while (running < workers)
        std::this_thread::yield();
    gate->open();
    return clocks;
}

std::chrono::nanoseconds processor_time(const std::vector<clockid_t>& clocks)
{
    std::chrono::nanoseconds total{0};
    for (clockid_t clock : clocks) {
        timespec used{};
        clock_gettime(clock, &used);
        total += std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    }
    return total;
}

// A page that polls sends a request now and then: after each one the workers sleep, they do not
// keep a core busy watching the queue for the next.
TEST(ThreadPool, IdleWorkersTakeNoProcessorTime)
{
    constexpr int kWorkers = 6;
    constexpr int kTasks = 50;
    ThreadPool pool(kWorkers, 100);
    pool.Start();
    const std::vector<clockid_t> clocks = worker_clocks(pool, kWorkers);
    ASSERT_EQ(clocks.size(), std::size_t(kWorkers));
    std::chrono::nanoseconds usedIdle{0};
    for (int i = 0; i < kTasks; ++i) {
        // Watched, not waited for: a wake-up of this thread would be the worker's work after the task.
        std::atomic<bool> done{false};
        ASSERT_TRUE(pool.Enqueue([&done] { done = true; }));
        while (!done)
            std::this_thread::yield();
        const auto usedBefore = processor_time(clocks);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        usedIdle += processor_time(clocks) - usedBefore;
    }
    // All that is left of a task then is its worker's return to sleep, some microseconds; a worker
    // that watched the queue for the next task would spend all the time it watched.
    const auto idlePerTask = std::chrono::duration_cast<std::chrono::microseconds>(usedIdle / kTasks);
    EXPECT_LT(idlePerTask.count(), 100)
        << "microseconds of processor time per task while the workers were idle";
    pool.Stop(false);
}

TEST(ThreadPool, ZeroLimitRefusesEverything)
{
    ThreadPool pool(1, 0);
    pool.Start();
    EXPECT_FALSE(pool.Enqueue([] {}));
}

TEST(ThreadPool, RefusesWhenFullAndAcceptsAfterAWorkerTakesATask)
{
    ThreadPool pool(1, 1);
    pool.Start();
    Gate first;
    occupy_workers(pool, first, 1);
    std::promise<void> second_started;
    Gate second_gate;
    ASSERT_TRUE(pool.Enqueue([&] {
        second_started.set_value();
        second_gate.wait();
    }));
    EXPECT_FALSE(pool.Enqueue([] {}));
    first.open();
    second_started.get_future().wait();
    EXPECT_TRUE(pool.Enqueue([] {}));
    second_gate.open();
    pool.Stop(false);
}

TEST(ThreadPool, StopRunsOrDropsWaitingTasks)
{
    for (bool drop : {false, true}) {
        ThreadPool pool(2, 100);
        pool.Start();
        Gate gate;
        occupy_workers(pool, gate, 2);
        std::atomic<int> ran{0};
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(pool.Enqueue([&ran] { ++ran; }));
        auto stopped = std::async(std::launch::async, [&] { pool.Stop(drop); });
        EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
            << "Stop must wait for running tasks";
        gate.open();
        stopped.get();
        EXPECT_EQ(ran, drop ? 0 : 10) << "drop " << drop;
    }
}

TEST(ThreadPool, RunsTasksInOrder)
{
    ThreadPool pool(1, 100);
    std::vector<int> order;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(pool.Enqueue([&order, i] { order.push_back(i); }));
    pool.Start();
    pool.Stop(false);
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(ThreadPool, ZeroThreadsQueueButNeverRun)
{
    ThreadPool pool(0, 10);
    pool.Start();
    std::atomic<int> ran{0};
    EXPECT_TRUE(pool.Enqueue([&ran] { ++ran; }));
    pool.Stop(false);
    EXPECT_EQ(ran, 0);
}

TEST(ThreadPool, StopWithoutStartAndRestart)
{
    ThreadPool pool(2, 10);
    pool.Stop(true);
    pool.Stop(false);
    std::atomic<int> ran{0};
    ASSERT_TRUE(pool.Enqueue([&ran] { ++ran; }));
    pool.Start();
    pool.Stop(false);
    EXPECT_EQ(ran, 1);
    ASSERT_TRUE(pool.Enqueue([&ran] { ++ran; }));
    pool.Start();
    ASSERT_TRUE(pool.Enqueue([&ran] { ++ran; }));
    pool.Stop(false);
    EXPECT_EQ(ran, 3);
}

TEST(ThreadPool, DestructorDropsWaitingTasks)
{
    std::atomic<int> ran{0};
    Gate gate;
    std::thread opener;
    {
        ThreadPool pool(1, 10);
        pool.Start();
        occupy_workers(pool, gate, 1);
        auto token = std::make_shared<int>(0);
        std::weak_ptr<int> watch = token;
        ASSERT_TRUE(pool.Enqueue([&ran, token] { ++ran; }));
        token.reset();
        // The busy worker is released once the destructor has dropped the waiting task (or after
        // a bound, when the task was kept and would then run).
        opener = std::thread([&gate, watch] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!watch.expired() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            gate.open();
        });
    }
    opener.join();
    EXPECT_EQ(ran, 0);
}

}  // namespace
