// The keyboard over the keyboard calls, on the headless key queue.
#include <gtest/gtest.h>

#include "host/terminal/headless.h"
#include "textui/keyboard.h"

namespace headless = terminal::headless;

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { headless::enable(); }
};

// A character of 0 or 0xE0 marks a special key, whose code is the scan code times 256: 0x48
// becomes 0x4800. Otherwise the character alone counts.
TEST(KeyCode, CharacterOrScanCode) {
    EXPECT_EQ(keyCode(0x48, 0xE0), 0x4800);
    EXPECT_EQ(keyCode(0x48, 0), 0x4800);
    EXPECT_EQ(keyCode(0x1E, 'a'), 97);
    EXPECT_EQ(keyCode(0x1C, 13), 13);
    EXPECT_EQ(keyCode(0, 0), 0);
    EXPECT_EQ(keyCode(0x3B, 0), 0x3B00);
}

TEST(KeyboardObjects, OneKeyboardBuiltBeforeMainWithEscBound) {
    EXPECT_EQ(getKeyboard(), static_cast<Keyboard*>(&defaultKeyboard));
    EXPECT_EQ(keyboard, getKeyboard());
    EXPECT_TRUE(defaultKeyboard.dispatch(27));
    EXPECT_FALSE(defaultKeyboard.dispatch(13));
    EXPECT_EQ(defaultKeyboard.insertMode, 0);
    EXPECT_EQ(defaultKeyboard.upperCase, 0);
    EXPECT_EQ(defaultKeyboard.exitAtEdges, 0);
    EXPECT_EQ(defaultKeyboard.replaceOnFirstKey, 1);
}

TEST(KeyboardBindings, BindUnbindAndDispatch) {
    KbdKeyboard board;
    EXPECT_TRUE(board.dispatch(27));
    EXPECT_FALSE(board.dispatch(0x4800));
    board.bind(0x4800);
    // Duplicate bindings are kept, and each unbind() removes one, so the key stays bound until the
    // second call.
    board.bind(0x4800);
    board.unbind(0x4800);
    EXPECT_TRUE(board.dispatch(0x4800));
    board.unbind(0x4800);
    EXPECT_FALSE(board.dispatch(0x4800));
    board.unbind(0x4800);   // not bound: nothing happens

    // The first binding of a key decides; its handler runs.
    int first = 0, second = 0;
    board.bind(0x5000, [&first] { ++first; });
    board.bind(0x5000, [&second] { ++second; });
    EXPECT_TRUE(board.dispatch(0x5000));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    board.clearBindings();
    EXPECT_FALSE(board.dispatch(27));

    // The value returned is the keyboard just set, not the one it replaced.
    Keyboard* previous = setKeyboard(&board);
    EXPECT_EQ(previous, &board);
    EXPECT_EQ(getKeyboard(), &board);
    // The board is a local object, so the global pointer must leave it before the test returns.
    setKeyboard(&defaultKeyboard);
}

TEST_F(KeyboardTest, GetKeyPeekKeyAndFlush) {
    // An argument of 1 returns 0 when no key is waiting, whereas 0 waits for one.
    EXPECT_EQ(getKeyboard()->getKey(1), 0);   // nothing waiting: at once
    // Four keys: two escape sequences that become 0x4B00 and 0x3B00, then 'y', and a carriage
    // return that flush() discards.
    headless::queueInput("\x1b[D\x1bOPy\r");
    EXPECT_EQ(getKeyboard()->peekKey(), 0x4B00);
    EXPECT_EQ(getKeyboard()->getKey(0), 0x4B00);
    EXPECT_EQ(getKeyboard()->getKey(1), 0x3B00);
    EXPECT_EQ(getKeyboard()->getKey(0), 'y');
    getKeyboard()->flush();
    EXPECT_EQ(getKeyboard()->getKey(1), 0);
    // An exhausted queue reads as Esc for a wait.
    EXPECT_EQ(getKeyboard()->getKey(0), 27);
    // Both prefixes, 0xE0 and 0, have to give the same code.
    headless::queueKey(0xE0, 0x53);
    EXPECT_EQ(getKeyboard()->getKey(0), 0x5300);
    headless::queueKey(0, 0x53);
    EXPECT_EQ(getKeyboard()->getKey(0), 0x5300);
}
