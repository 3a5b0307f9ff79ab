#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/memory_log_box.h"
#include "log_queue.h"

namespace {

class LogQueue : public testing::Test {
protected:
    TMemoryLogBox box;
    TSysLogCore log{{"sharemem.ini", "LOG", 100000, false}, &box, nullptr, "."};
};

TEST_F(LogQueue, EachTextIsACopyWrittenAsALineInOrder) {
    TLogQueue queue(8);
    int notices = 0;
    queue.OnQueued = [&] { ++notices; };
    {
        std::string text = ">TMyThreadCyclic ......executed";
        queue.Queue(text);
        text.assign(text.size(), '#');  // the sender's text changes and goes
        queue.Queue(">TMyThreadCyclic ......terminated");
    }
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(queue.Waiting(), 2u);
    EXPECT_EQ(queue.Drain(log), 2);
    EXPECT_EQ(box.lines,
              (std::vector<std::string>{">TMyThreadCyclic ......executed\r", ">TMyThreadCyclic ......terminated\r"}));
    EXPECT_EQ(queue.Drain(log), 0);
}

TEST_F(LogQueue, FullQueueDropsAndCountsAndLongTextsAreCut) {
    TLogQueue queue(2);
    queue.Queue("a");
    queue.Queue(std::string(500, 'b'));
    queue.Queue("c");  // no room
    EXPECT_EQ(queue.Dropped(), 1u);
    queue.Drain(log);
    queue.Queue("d");  // room again; the slots are reused
    queue.Drain(log);
    EXPECT_EQ(box.lines, (std::vector<std::string>{"a\r", std::string(TLogQueue::kTextMax, 'b') + "\r", "d\r"}));
}

TEST_F(LogQueue, TextsOfSeveralThreadsAllArriveEachInItsOrder) {
    constexpr int kThreads = 4;
    constexpr int kTexts = 2000;
    TLogQueue queue(kThreads * kTexts);
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&queue, t] {
            for (int k = 0; k < kTexts; ++k) queue.Queue(std::to_string(t) + " " + std::to_string(k));
        });
    // Drained while they send.
    std::size_t lines = 0;
    while (lines < kThreads * kTexts) {
        queue.Drain(log);
        lines = box.lines.size();
        std::this_thread::yield();
    }
    for (auto& sender : senders) sender.join();
    EXPECT_EQ(queue.Dropped(), 0u);

    std::map<int, int> next;
    for (const auto& line : box.lines) {
        const int t = std::stoi(line);
        EXPECT_EQ(std::stoi(line.substr(line.find(' ') + 1)), next[t]++) << line;
    }
    EXPECT_EQ(box.lines.size(), static_cast<std::size_t>(kThreads * kTexts));
}

}  // namespace
