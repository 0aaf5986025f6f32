// Terminfo strings of the real terminal, and cells as the bytes that show them there.
#include "host/terminal/internal/termstyle.h"

#include <curses.h>
#include <term.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <cwchar>

#include "host/terminal/cp437.h"

namespace terminal {
namespace detail {
namespace {

// A control string without its padding ("$<5>": delays for terminals of long ago, which no
// terminal of today needs and which would otherwise be sent as text).
std::string withoutPadding(const char* value) {
    std::string out;
    for (const char* c = value; *c != '\0'; ++c) {
        if (c[0] == '$' && c[1] == '<') {
            const char* end = std::strchr(c, '>');
            if (end != nullptr) {
                c = end;
                continue;
            }
        }
        out += *c;
    }
    return out;
}

std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return withoutPadding(value);
}

std::string capability(const char* name, int parameter) {
    const std::string format = capability(name);
    if (format.empty()) return {};
    const char* value = tiparm(format.c_str(), parameter);
    return value ? value : "";
}

// The terminal's colour number of a text-mode colour 0-7 (blue and red, cyan and brown swap).
int ansiColour(int pc) {
    static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return map[pc & 7];
}

// The VT100 line-drawing letter of a frame or shade character of code page 437, and the
// character shown where the terminal has no line drawing; 0 for any other character. Double
// lines become single ones, the three shades the one checkerboard, the block a block.
struct LineGlyph {
    char letter;
    char fallback;
};

LineGlyph lineGlyph(std::uint8_t c) {
    switch (c) {
        case 179: case 186: return {'x', '|'};
        case 196: case 205: return {'q', '-'};
        case 218: case 201: case 213: case 214: return {'l', '+'};
        case 191: case 187: case 184: case 183: return {'k', '+'};
        case 192: case 200: case 212: case 211: return {'m', '+'};
        case 217: case 188: case 190: case 189: return {'j', '+'};
        case 195: case 204: case 198: case 199: return {'t', '+'};
        case 180: case 185: case 181: case 182: return {'u', '+'};
        case 194: case 203: case 209: case 210: return {'w', '+'};
        case 193: case 202: case 207: case 208: return {'v', '+'};
        case 197: case 206: case 215: case 216: return {'n', '+'};
        case 176: case 177: case 178: return {'a', '#'};
        case 219: return {'0', '#'};
        default: return {0, 0};
    }
}

}  // namespace

bool readTerminalStrings(const char* type, int fd, TerminalStrings& s) {
    int status = 0;
    if (setupterm(type, fd, &status) != OK) return false;
    s = TerminalStrings{};
    s.cup = capability("cup");
    s.home = capability("home");
    s.clear = capability("clear");
    s.sgr0 = capability("sgr0");
    s.bold = capability("bold");
    s.reverse = capability("rev");
    s.blink = capability("blink");
    const int colours = tigetnum("colors");
    if (!capability("setaf").empty() && !capability("setab").empty() && colours >= 8) {
        s.colours = colours >= 16 ? 16 : 8;
        for (int pc = 0; pc < 16; ++pc) {
            if (pc >= 8 && s.colours < 16) break;
            s.setForeground[pc] = capability("setaf", ansiColour(pc) + (pc & 8));
        }
        for (int pc = 0; pc < 8; ++pc) s.setBackground[pc] = capability("setab", ansiColour(pc));
    }
    s.enableAcs = capability("enacs");
    s.enterAcs = capability("smacs");
    s.exitAcs = capability("rmacs");
    const std::string acsc = capability("acsc");
    if (!s.enterAcs.empty())
        for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) s.acsLetters += acsc[i];
    s.hideCursor = capability("civis");
    s.normalCursor = capability("cnorm");
    s.visibleCursor = capability("cvvis");
    s.shapeBlock = capability("Ss", 2);
    s.shapeUnderline = capability("Ss", 4);
    // Shape 0 is the terminal's own default; "Se" of many descriptions sets a steady block
    // instead, which is not what the user had.
    s.shapeReset = capability("Ss", 0);
    if (s.shapeReset.empty()) s.shapeReset = capability("Se");
    s.enterFullScreen = capability("smcup");
    s.exitFullScreen = capability("rmcup");
    s.lastCellScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    // The entry is read; terminfo itself is not kept.
    del_curterm(cur_term);
    return true;
}

std::string attributeControl(const TerminalStrings& s, std::uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    std::string out = s.sgr0;
    if (s.colours != 0) {
        out += s.setForeground[s.colours == 16 ? foreground : (foreground & 7)];
        out += s.setBackground[background];
        if (s.colours == 8 && (foreground & 8)) out += s.bold;
    } else {
        if (background == 7) out += s.reverse;
        if (foreground & 8) out += s.bold;
    }
    if (attribute & 0x80) out += s.blink;
    return out;
}

void appendPlainGlyph(std::string& out, const TerminalStrings& s, std::uint8_t character) {
    const char32_t wide = cp437ToUnicode(character);
    if (s.utf8) {
        appendUtf8(out, wide);
        return;
    }
    if (wide >= 32 && wide < 127) {
        out += static_cast<char>(wide);
        return;
    }
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(wide), &state);
    if (n == static_cast<std::size_t>(-1) || n == 0)
        out += '?';
    else
        out.append(bytes, n);
}

void appendGlyph(std::string& out, const TerminalStrings& s, std::uint8_t character, bool& inAcs) {
    const LineGlyph line = s.utf8 ? LineGlyph{0, 0} : lineGlyph(character);
    const bool acs = line.letter != 0 && s.acsLetters.find(line.letter) != std::string::npos;
    if (acs != inAcs) {
        out += acs ? s.enterAcs : s.exitAcs;
        inAcs = acs;
    }
    if (acs)
        out += line.letter;
    else if (line.letter != 0)
        out += line.fallback;
    else
        appendPlainGlyph(out, s, character);
}

std::string cursorTo(const TerminalStrings& s, int row, int column) {
    const char* value = tiparm(s.cup.c_str(), row, column);
    return value ? value : "";
}

}  // namespace detail
}  // namespace terminal
