#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cyclic_thread.h"
#include "exchange_rig.h"
#include "poll_thread.h"

namespace {

class ExchangeThreads : public ExchangeTest {};

// Each thread has said that it runs before its constructor returns, so the
// cyclic thread, made first, is always the first in the log, however the
// system schedules the two.
TEST_F(ExchangeThreads, CyclicThreadIsLoggedAsRunningBeforeThePollThreadIsMade) {
    Bind("heron");
    // Both end after their first pass; no servo is configured.
    control.SetActive(0);
    for (int start = 0; start < 50; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        TScriptedClock cyclicClock;
        TScriptedClock pollClock;
        {
            TMyThreadCyclic cyclic(1, devid, map, queue, cyclicClock);
            ASSERT_GE(queue.Waiting(), 1u);
            TMyThreadPoll poll(1, devid, map, queue, pollClock);
            cyclic.WaitFor();
            poll.WaitFor();
        }
        const std::vector<std::string> lines = DrainedLog();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], ">TMyThreadCyclic ......executed\r");
        EXPECT_NE(std::find(lines.begin(), lines.end(), ">TMyThreadPoll ......executed\r"), lines.end());
    }
}

}  // namespace
