#pragma once
// Helpers for the screen tests: a fresh headless screen with a recognisable pattern, a copy
// of every cell, scripted keys through the real keyboard, and a scripted keyboard that can
// look at the screen while a dialog waits for its key.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/terminal/headless.h"
#include "textui/console.h"
#include "textui/keyboard.h"

namespace uitest {

namespace hl = terminal::headless;

// Every cell of the screen, character and attribute.
struct Screen {
    std::uint8_t ch[25][80];
    std::uint8_t at[25][80];

    static Screen now() {
        Screen s{};
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                s.ch[r][c] = hl::character(c, r);
                s.at[r][c] = hl::attribute(c, r);
            }
        return s;
    }
    bool operator==(const Screen& o) const {
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                if (ch[r][c] != o.ch[r][c] || at[r][c] != o.at[r][c]) return false;
        return true;
    }
};

// A fresh headless screen whose every cell differs from its neighbours in character and
// attribute, so that moved, lost or recoloured cells show.
inline void patternedScreen() {
    hl::enable();
    std::vector<std::uint8_t> cells(Console::screenBytes);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            cells[(r * 80 + c) * 2] = static_cast<std::uint8_t>('a' + (c * 7 + r * 3) % 26);
            cells[(r * 80 + c) * 2 + 1] = static_cast<std::uint8_t>(0x10 + (c + r * 5) % 0x60);
        }
    console->writeCells(0, 0, 79, 24, cells.data());
    console->attribute = 0x07;
    console->gotoXY(0, 0);
    console->setCursorShape(Console::underlineCursor);
}

// Queues key codes on the headless keyboard: characters as typed, extended keys (code 256
// and above) as the BIOS gives them, character 0 and the scan code.
inline void queueKeys(const std::vector<int>& keys) {
    for (int k : keys) {
        if (k >= 256)
            hl::queueKey(0, static_cast<std::uint8_t>(k >> 8));
        else
            hl::queueKey(static_cast<std::uint8_t>(k), 0);
    }
}

// A keyboard that hands out a script of key codes (Esc once the script is used up) and calls
// a hook before each key is taken, so a test can look at the screen as the operator sees it.
class ScriptKeyboard : public Keyboard {
public:
    explicit ScriptKeyboard(std::vector<int> script, std::function<void()> beforeKey = nullptr)
        : script(std::move(script)), beforeKey(std::move(beforeKey)) {
        bind(27);
    }
    // Past the script the input has ended: Esc, flagged as such.
    int getKey(std::uint16_t) override {
        if (beforeKey) beforeKey();
        inputEnded = next >= script.size() ? 1 : 0;
        return next < script.size() ? script[next++] : 27;
    }
    int peekKey() override { return next < script.size() ? script[next] : 0; }
    void flush() override { next = script.size(); }
    size_t used() const { return next; }

private:
    std::vector<int> script;
    std::function<void()> beforeKey;
    size_t next = 0;
};

// Makes a keyboard the active one for the lifetime of this object.
class ActiveKeyboard {
public:
    explicit ActiveKeyboard(Keyboard& k) : previous(getKeyboard()) { setKeyboard(&k); }
    ~ActiveKeyboard() { setKeyboard(previous); }
    ActiveKeyboard(const ActiveKeyboard&) = delete;
    ActiveKeyboard& operator=(const ActiveKeyboard&) = delete;

private:
    Keyboard* previous;
};

// Code page 437 text from single bytes, for expectations with frame characters.
inline std::string cp(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

}  // namespace uitest
