/*
 * Drives both mailbox ends from one thread, so every hand-over happens in a fixed order. Each
 * payload logs its value when destroyed, which lets the tests check which boxes were freed, and
 * when. Taking a ring flag by hand stands in for the other thread being in the middle of an
 * operation: a held consumer flag stops publish from freeing returned boxes, and a held producer
 * flag makes the receiver park its box.
 */
#include "sync_core/mailbox.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using sync_core::Mailbox;

namespace {

// A payload that records when it is freed.
struct Tracked {
    int value;
    std::vector<int>* freed;
    Tracked(int v, std::vector<int>* log) : value(v), freed(log) {}
    ~Tracked() { freed->push_back(value); }
};

// The logs live in the fixture and so outlive the mailbox ends, which are locals of each test;
// boxes freed at teardown can still write to them.
struct MailboxTest : ::testing::Test {
    std::vector<int> freed;
    std::vector<int> applied;
    std::unique_ptr<Tracked> box(int v) { return std::make_unique<Tracked>(v, &freed); }
    auto apply() {
        return [this](Tracked& t) { applied.push_back(t.value); };
    }
};

}  // namespace

TEST_F(MailboxTest, ThreePublishesFreeTheFirstTwoAndOnlyTheThirdIsApplied) {
    auto ends = Mailbox<Tracked>::create(8);
    ends.sender.publish(box(1));
    ends.sender.publish(box(2));
    ends.sender.publish(box(3));
    EXPECT_EQ(freed, (std::vector<int>{1, 2}));
    EXPECT_TRUE(ends.sender.mailbox().has_latest());

    ends.receiver.receive(apply());
    EXPECT_EQ(applied, (std::vector<int>{3}));
    EXPECT_EQ(freed, (std::vector<int>{1, 2}));  // the applied box waits on the return ring
    EXPECT_EQ(ends.sender.mailbox().returns().available(), 1u);

    // Box 4 stays in the latest slot, and its own value is logged only when the ends are dropped.
    ends.sender.publish(box(4));  // frees the returned box first
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
}

TEST_F(MailboxTest, FullReturnRingParksTheBoxUntilTheUiPops) {
    auto ends = Mailbox<Tracked>::create(4);
    for (int i = 0; i < 4; ++i) {
        ends.receiver.mailbox().returns().push(new Tracked(100 + i, &freed));  // fill the ring
    }
    // With the consumer flag held, publish cannot pop the four filler boxes, so the ring is still
    // full when the receiver tries to return box 1.
    ends.sender.mailbox().returns().try_take_consumer();  // the UI cannot pop yet
    ends.sender.publish(box(1));
    ends.sender.mailbox().returns().release_consumer();
    ASSERT_TRUE(freed.empty());

    ends.receiver.receive(apply());
    EXPECT_EQ(applied, (std::vector<int>{1}));
    EXPECT_TRUE(ends.receiver.has_parked());

    // While parked, a new box is not taken.
    ends.sender.mailbox().returns().try_take_consumer();
    ends.sender.publish(box(2));
    ends.sender.mailbox().returns().release_consumer();
    ends.receiver.receive(apply());
    EXPECT_EQ(applied, (std::vector<int>{1}));
    EXPECT_TRUE(ends.sender.mailbox().has_latest());

    // The UI's next publish empties the ring; the audio side returns the parked box and goes on.
    ends.sender.publish(box(3));
    // The fillers leave the ring in the order they were pushed; box 2 follows because it was still
    // in the latest slot when box 3 replaced it.
    EXPECT_EQ(freed, (std::vector<int>{100, 101, 102, 103, 2}));
    ends.receiver.receive(apply());
    EXPECT_EQ(applied, (std::vector<int>{1, 3}));
    EXPECT_FALSE(ends.receiver.has_parked());
    // Box 1 left its parking place first, then box 3 was applied and returned.
    EXPECT_EQ(ends.sender.mailbox().returns().available(), 2u);
}

TEST_F(MailboxTest, BusyReturnRingProducerParksToo) {
    auto ends = Mailbox<Tracked>::create(8);
    ends.sender.publish(box(1));
    // The ring has eight free slots, but a push still fails while its producer flag is taken.
    ends.receiver.mailbox().returns().try_take_producer();
    ends.receiver.receive(apply());
    ends.receiver.mailbox().returns().release_producer();
    EXPECT_TRUE(ends.receiver.has_parked());
    ends.receiver.receive(apply());  // nothing new: the parked box goes back
    EXPECT_FALSE(ends.receiver.has_parked());
    EXPECT_EQ(ends.sender.mailbox().returns().available(), 1u);
}

TEST_F(MailboxTest, DroppingTheAudioEndWithAFullRingFreesTheParkedBox) {
    auto ends = Mailbox<Tracked>::create(4);
    for (int i = 0; i < 4; ++i) ends.receiver.mailbox().returns().push(new Tracked(100 + i, &freed));
    ends.sender.mailbox().returns().try_take_consumer();
    ends.sender.publish(box(1));
    ends.sender.mailbox().returns().release_consumer();
    ends.receiver.receive(apply());
    ASSERT_TRUE(ends.receiver.has_parked());
    { auto gone = std::move(ends.receiver); }
    // The moved-to receiver finds the ring full and deletes box 1 itself. The four fillers stay in
    // the ring, which the sender still keeps alive.
    EXPECT_EQ(freed, (std::vector<int>{1}));
}

TEST_F(MailboxTest, DroppingTheAudioEndReturnsAParkedBoxWhenThereIsRoom) {
    auto ends = Mailbox<Tracked>::create(4);
    ends.sender.publish(box(1));
    ends.receiver.mailbox().returns().try_take_producer();
    ends.receiver.receive(apply());
    ends.receiver.mailbox().returns().release_producer();
    ASSERT_TRUE(ends.receiver.has_parked());
    { auto gone = std::move(ends.receiver); }
    EXPECT_TRUE(freed.empty());
    EXPECT_EQ(ends.sender.mailbox().returns().available(), 1u);
}

TEST_F(MailboxTest, TeardownFreesLatestThenReturnedBoxes) {
    {
        auto ends = Mailbox<Tracked>::create(8);
        ends.sender.publish(box(1));
        ends.receiver.receive(apply());
        // Keeps publish from freeing box 1, so that teardown finds one box in each place.
        ends.sender.mailbox().returns().try_take_consumer();
        ends.sender.publish(box(2));
        ends.sender.mailbox().returns().release_consumer();
        EXPECT_TRUE(freed.empty());
    }
    EXPECT_EQ(freed, (std::vector<int>{2, 1}));
}
