#include "sync_core/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

using sync_core::make_channel;
using sync_core::RecvStatus;

namespace {

TEST(Channel, BoundedKeepsOrderAndASendWaitsForRoom) {
    auto [tx, rx] = make_channel<int>(2);
    EXPECT_TRUE(tx.send(1));
    EXPECT_TRUE(tx.try_send(2));
    EXPECT_FALSE(tx.try_send(3));  // full
    // A send into the full channel completes once the receiver made room.
    auto blocked = std::async(std::launch::async, [&tx = tx] { return tx.send(3); });
    EXPECT_EQ(rx.recv(), 1);
    EXPECT_TRUE(blocked.get());
    EXPECT_EQ(rx.try_recv(), 2);
    EXPECT_EQ(rx.recv(), 3);
    EXPECT_EQ(rx.try_recv(), std::nullopt);
}

TEST(Channel, ClosesForTheReceiverOnceEverySenderIsGoneAfterWhatWasQueued) {
    auto [tx, rx] = make_channel<int>(4);
    sync_core::Sender<int> copy = tx;
    EXPECT_TRUE(tx.send(1));
    tx.reset();
    std::optional<int> out;
    EXPECT_EQ(rx.try_recv(out), RecvStatus::Value);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(1), out), RecvStatus::Timeout);  // the copy keeps it open
    EXPECT_TRUE(copy.send(2));
    copy.reset();
    EXPECT_EQ(rx.recv(), 2);
    EXPECT_EQ(rx.recv(), std::nullopt);
    EXPECT_EQ(rx.try_recv(out), RecvStatus::Closed);
}

TEST(Channel, AGoneReceiverFailsEverySendAndDropsWhatWasQueued) {
    auto [tx, rx] = make_channel<std::shared_ptr<int>>(1);
    const auto payload = std::make_shared<int>(7);
    EXPECT_TRUE(tx.send(payload));
    // This send waits for room that never comes: the receiver goes away instead.
    auto blocked = std::async(std::launch::async, [&tx = tx] { return tx.send(std::make_shared<int>(8)); });
    rx.reset();
    EXPECT_FALSE(blocked.get());
    EXPECT_EQ(payload.use_count(), 1);
    EXPECT_FALSE(tx.send(payload));
    EXPECT_FALSE(tx.try_send(payload));
}

TEST(Channel, RendezvousSendReturnsOnceTheMessageWasTakenOrTheReceiverLeft) {
    {
        auto [tx, rx] = make_channel<int>(0);
        EXPECT_FALSE(tx.try_send(1));  // never room to leave a message
        auto sent = std::async(std::launch::async, [&tx = tx] { return tx.send(5); });
        EXPECT_EQ(rx.recv(), 5);
        EXPECT_TRUE(sent.get());
    }
    {
        auto [tx, rx] = make_channel<int>(0);
        std::promise<void> queued;
        auto sent = std::async(std::launch::async, [&tx = tx, &queued] {
            queued.set_value();
            return tx.send(6);
        });
        queued.get_future().wait();
        rx.reset();  // whether or not the message is queued yet, nobody takes it
        EXPECT_FALSE(sent.get());
    }
}

}  // namespace
