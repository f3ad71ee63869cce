// A thread that calls a function at a steady pace until it is destroyed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace iploc {

class Ticker {
public:
    // Calls `tick` every `period` on a thread of its own, the first time after one period.
    Ticker(std::chrono::milliseconds period, std::function<void()> tick);
    // Stops at once (a tick in progress is finished) and joins the thread.
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

private:
    void Run();

    std::chrono::milliseconds period_;
    std::function<void()> tick_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace iploc
