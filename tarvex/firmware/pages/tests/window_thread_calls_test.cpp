// Work handed from a worker to the window thread: the window's answer comes back, and once the
// calls are closed (the page going away) a worker is released with its fallback, never left waiting.
#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

#include "tarvex/firmware/window_thread_calls.h"

using tarvex::firmware::WindowThreadCalls;

namespace {

// Holds back the work queued for it: the window never gets to answer.
class BusyWindow : public QObject {
  public:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::MetaCall || !holding) return QObject::event(event);
        held = true;
        return true;
    }
    bool holding = false;
    std::atomic<bool> held{false};
};

TEST(WindowThreadCalls, WorkerGetsTheWindowsAnswerOrItsFallbackOnceClosed) {
    BusyWindow window;
    WindowThreadCalls calls(&window);
    std::future<int> answered =
        std::async(std::launch::async, [&] { return calls.call<int>([] { return 7; }, -1); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    EXPECT_EQ(answered.get(), 7);

    window.holding = true;
    std::future<int> waiting =
        std::async(std::launch::async, [&] { return calls.call<int>([] { return 7; }, -1); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.held.load(); }, 10000));
    calls.close();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "left waiting";
    EXPECT_EQ(waiting.get(), -1);
    EXPECT_FALSE(calls.post([] {}));
    EXPECT_EQ(calls.call<int>([] { return 7; }, -1), -1);
}

} // namespace
