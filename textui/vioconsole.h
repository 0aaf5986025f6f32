#pragma once
// The console over the video calls of os2.h. Coordinates go to the video calls as
// (row, column). The cursor shape is scaled to the height of a character cell, taken from
// the video mode (vertical resolution / rows). Destroying the console sets the underline
// cursor, so the program always leaves one behind.
#include <cstdint>

#include "textui/console.h"

class VioConsole : public Console {
public:
    // Video handle 0; calls nothing.
    VioConsole();
    ~VioConsole() override;

    void carriageReturn() override;
    void lineFeed(std::uint16_t count) override;
    void writeText(const char* text, std::uint16_t length) override;
    void writeTTY(const char* text) override;
    void gotoXY(std::uint16_t column, std::uint16_t row) override;
    std::uint16_t whereX() override;
    std::uint16_t whereY() override;
    void setCursorShape(std::uint16_t shape) override;
    std::uint16_t getCursorShape() override;
    bool readChars(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                   char* buffer) override;
    bool writeChars(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                    const char* buffer) override;
    bool readCells(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                   std::uint8_t* buffer) override;
    bool writeCells(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                    const std::uint8_t* buffer) override;
    void scrollUp(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                  std::uint16_t lines, std::uint8_t attribute) override;

    std::uint16_t handle;
    // Cursor position as the last VioGetCurPos read it; refreshed by every operation.
    std::uint16_t row;
    std::uint16_t column;
};
