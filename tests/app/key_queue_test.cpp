/*
 * Pins down a first-in, first-out queue of two keys, where a push into a full queue is lost and
 * both indices stay put on an empty pop.
 */
#include "app/key_queue.h"

#include <gtest/gtest.h>

#include "support/test_host.h"

namespace {

class KeyQueueTest : public ::testing::Test {
   protected:
    void SetUp() override { reset_all(); }
};

TEST_F(KeyQueueTest, EmptyQueueYieldsNoneAndKeepsIndices) {
    EXPECT_EQ(key_pop(), KEY_NONE);
    EXPECT_EQ(key_queue.key_rd, 0);
    EXPECT_EQ(key_queue.key_wr, 0);
}

TEST_F(KeyQueueTest, ThirdPushWithoutPopIsDropped) {
    key_push(KEY_P);
    key_push(KEY_M);
    key_push(KEY_PLUS);
    EXPECT_EQ(key_pop(), KEY_P);
    EXPECT_EQ(key_pop(), KEY_M);
    EXPECT_EQ(key_pop(), KEY_NONE);
}

TEST_F(KeyQueueTest, AfterADropOnePopThenPushDeliversThePushedKey) {
    key_push(KEY_P);
    key_push(KEY_M);
    key_push(KEY_PLUS);  // dropped
    EXPECT_EQ(key_pop(), KEY_P);
    key_push(KEY_LEFT);
    EXPECT_EQ(key_pop(), KEY_M);
    EXPECT_EQ(key_pop(), KEY_LEFT);
    EXPECT_EQ(key_pop(), KEY_NONE);
}

TEST_F(KeyQueueTest, IndicesWrapAfterFourPushPopPairs) {
    for (int i = 0; i < 4; ++i) {
        key_push(KEY_RIGHT);
        EXPECT_EQ(key_pop(), KEY_RIGHT);
    }
    // Starting from 0, four steps take each index through 1, 2, 0 and 1, so they wrap after 2, one
    // slot more than the two keys that can wait.
    EXPECT_EQ(key_queue.key_rd, 1);
    EXPECT_EQ(key_queue.key_wr, 1);
}

}  // namespace
