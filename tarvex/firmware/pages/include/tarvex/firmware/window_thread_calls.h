#pragma once
// Hands work from a worker thread to the window thread: call() waits for the window's answer,
// post() does not. Once closed (the page is going away), waiting calls return their fallback
// and later ones return it at once without reaching the window, so a worker never waits for a
// window that is waiting for the worker.
#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tarvex::firmware {

class WindowThreadCalls {
  public:
    // `windowSide` lives on the window thread; work runs there only while it exists.
    explicit WindowThreadCalls(QObject* windowSide) : windowSide_(windowSide) {}
    WindowThreadCalls(const WindowThreadCalls&) = delete;
    WindowThreadCalls& operator=(const WindowThreadCalls&) = delete;

    // Worker thread: runs `work` on the window thread and returns its result, or `fallback`
    // when the calls are closed before the window has answered.
    template <class T> T call(std::function<T()> work, T fallback) {
        auto answer = std::make_shared<Answer<T>>();
        if (!post([this, work = std::move(work), answer] {
                T value = work();
                std::lock_guard<std::mutex> lock(mutex_);
                answer->value = std::move(value);
                answer->done = true;
                answered_.notify_all();
            }))
            return fallback;
        std::unique_lock<std::mutex> lock(mutex_);
        answered_.wait(lock, [&] { return answer->done || closed_; });
        return answer->done ? answer->value : fallback;
    }

    // Any thread: queues `work` for the window thread. False once closed.
    bool post(std::function<void()> work);

    // Window thread: releases every waiting call with its fallback and refuses further work.
    void close();

  private:
    template <class T> struct Answer {
        bool done = false;
        T value{};
    };

    QObject* windowSide_;
    std::mutex mutex_;
    std::condition_variable answered_;
    bool closed_ = false;
};

} // namespace tarvex::firmware
