/*
 * Tests the channel from make_channel: values arrive in the order they were sent, recv yields
 * nullopt once no sender remains, and send returns false after the receiver is gone.
 */
#include "base/channel.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace brivet {
namespace {

TEST(Channel, DeliversInOrderAndClosesWhenSendersAreGone) {
    auto [tx, rx] = make_channel<int>();
    // Moving tx into the lambda leaves the thread as the only sender, so the sender is gone once
    // the thread ends and the last recv can see the channel closed.
    std::thread producer([tx = std::move(tx)] {
        for (int i = 0; i < 3; ++i) tx.send(i);
    });
    producer.join();
    EXPECT_EQ(rx.recv(), 0);
    EXPECT_EQ(rx.recv(), 1);
    EXPECT_EQ(rx.recv(), 2);
    EXPECT_EQ(rx.recv(), std::nullopt);  // the only sender ended
}

TEST(Channel, SendFailsWithoutReceiver) {
    auto [tx, rx] = make_channel<int>();
    EXPECT_TRUE(tx.send(1));
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send(2));
}

}  // namespace
}  // namespace brivet
