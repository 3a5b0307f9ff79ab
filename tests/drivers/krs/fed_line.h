#pragma once
// A port of osprey over a line fed from given bytes (fuzz_line.h), with
// echo cancellation off: each reply the driver reads is one read's control
// byte and the reply's bytes.

#include <gtest/gtest.h>

#include <vector>

#include "fuzz_line.h"
#include "osprey.h"

using TBytes = std::vector<uint8_t>;

class TFedLine : public testing::Test {
protected:
    void SetUp() override {
        KRS_SetEchoCancel(0);
        handle_ = KRS_OpenPort("line", 115200);
        ASSERT_NE(handle_, 0u);
    }
    void TearDown() override {
        KRS_ClosePort(handle_);
        KRS_SetEchoCancel(1);
        fuzz_line::Line() = {};
    }
    // The line's bytes from now on: `replies`, each read whole by one read.
    void FeedReplies(const std::vector<TBytes>& replies) {
        feed_.clear();
        for (const TBytes& reply : replies) {
            feed_.push_back(kWholeRead);
            feed_.insert(feed_.end(), reply.begin(), reply.end());
        }
        fuzz_line::Line() = {};
        fuzz_line::Line().feed = feed_.data();
        fuzz_line::Line().left = feed_.size();
    }
    void Feed(const TBytes& reply) { FeedReplies({reply}); }
    // Each packet the driver wrote since the last feed.
    static const std::vector<TBytes>& Written() { return fuzz_line::Line().written; }

    // Every read of the line gets all it asks for.
    static constexpr uint8_t kWholeRead = 0x80;

    TDrvHandle handle_ = 0;
    TBytes feed_;
};
