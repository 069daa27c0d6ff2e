/*
 * Checks how the latest message is kept: what goes to standard error, how long the text can be
 * read back, and what a reset clears.
 */
#include "host/common/workbench/user_message.h"

#include <gtest/gtest.h>

#include <string>

TEST(UserMessage, TheLatestMessageIsShownEscapedForItsTimeThenNotAtAll) {
    user_message_reset();
    EXPECT_EQ(user_message_shown(0), "");
    testing::internal::CaptureStderr();
    user_message("saved a.png", 1000);
    user_message("dropped 'x\ny'", 2000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "hr7413-sim: saved a.png\nhr7413-sim: dropped 'x\\ny'\n");
    struct Case {
        std::int64_t at;
        const char* shown;
    };
    // The time shown is half-open: the message of 2000 is there from 2000 itself and gone at 2000
    // + USER_MESSAGE_SHOWN_MS.
    for (const Case c : {Case{2000, "dropped 'x\\ny'"},
                         Case{2000 + USER_MESSAGE_SHOWN_MS - 1, "dropped 'x\\ny'"},
                         Case{2000 + USER_MESSAGE_SHOWN_MS, ""}, Case{1999, ""}}) {
        EXPECT_EQ(user_message_shown(c.at), c.shown) << c.at;
    }
    EXPECT_EQ(user_message_serial(), 2u);
    user_message_reset();
    EXPECT_EQ(user_message_shown(2000), "");
}
