// The event queue: order kept through head and inner removals, across its compaction.
#include "events/EventQueue.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

void *Tag(int i) {
    return reinterpret_cast<void *>(static_cast<intptr_t>(i + 1));
}

void ExpectSame(const EventQueue &queue, const std::deque<void *> &model) {
    ASSERT_EQ(queue.GetSize(), static_cast<INT_PTR>(model.size()));
    EXPECT_EQ(queue.IsEmpty(), model.empty());
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(queue[static_cast<INT_PTR>(i)], model[i]) << "at " << i;
}

} // namespace

// Heads taken while others are added, with an inner removal now and then: the queue reads like
// a double-ended array of the same operations at every step, also past many compactions.
TEST(EventQueue, KeepsOrderThroughHeadAndInnerRemovals) {
    EventQueue queue;
    std::deque<void *> model;
    int next = 0;
    for (int round = 0; round < 2000; ++round) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(queue.Add(Tag(next)), static_cast<INT_PTR>(model.size()));
            model.push_back(Tag(next++));
        }
        queue.RemoveAt(0);
        model.pop_front();
        if (round % 7 == 0 && model.size() > 2) {
            const size_t at = model.size() / 2;
            queue.RemoveAt(static_cast<INT_PTR>(at));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (round % 50 == 0)
            ExpectSame(queue, model);
    }
    ExpectSame(queue, model);
    while (!model.empty()) {
        queue.RemoveAt(0);
        model.pop_front();
        if (model.size() % 97 == 0)
            ExpectSame(queue, model);
    }
    ExpectSame(queue, model);
    // Empty again, it fills from the start.
    queue.Add(Tag(7));
    EXPECT_EQ(queue[0], Tag(7));
    EXPECT_EQ(queue.GetAt(0), Tag(7));
    queue.RemoveAll();
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(EventQueue, IndexOutsideTheQueueThrows) {
    EventQueue queue;
    EXPECT_THROW(queue.RemoveAt(0), CInvalidArgException);
    for (int i = 0; i < 100; ++i)
        queue.Add(Tag(i));
    for (int i = 0; i < 70; ++i)
        queue.RemoveAt(0); // the taken slots are dropped on the way
    EXPECT_EQ(queue[0], Tag(70));
    EXPECT_THROW(queue[30], CInvalidArgException);
    EXPECT_THROW(queue.GetAt(-1), CInvalidArgException);
    EXPECT_THROW(queue.RemoveAt(30), CInvalidArgException);
    EXPECT_EQ(queue.GetSize(), 30);
}
