#include "foundation/numtext.h"

#include <cstdio>

namespace {

// The one buffer behind every number text.
char textBuffer[256];
const char digits[] = "0123456789";

// The text is built backwards so that it ends at the buffer's last character.
char* unsignedDigits(std::uint32_t n) {
    char* p = textBuffer + sizeof textBuffer - 1;
    *p = '\0';
    do {
        *--p = digits[n % 10];
        n /= 10;
    } while (n != 0);
    return p;
}

}  // namespace

const char* unsignedToText(std::uint32_t n) { return unsignedDigits(n); }

const char* intToText(std::int32_t n) {
    // The magnitude is taken as unsigned, so -2147483648 needs no special case.
    std::uint32_t magnitude = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    char* p = unsignedDigits(magnitude);
    if (n < 0) *--p = '-';
    return p;
}

const char* doubleToText(double x, std::int32_t decimals) {
    // A negative precision means "as if omitted" to printf; treat it as no decimals. The
    // buffer bounds the text: a value too long for it is cut, never written past the end.
    if (decimals < 0) decimals = 0;
    std::snprintf(textBuffer, sizeof textBuffer, "%.*f", static_cast<int>(decimals), x);
    return textBuffer;
}

const char* doubleToText(double x) {
    int n = std::snprintf(textBuffer, sizeof textBuffer, "%.*f", 6, x);
    if (n < 0) {
        textBuffer[0] = '\0';
        return textBuffer;
    }
    // A text cut off by the buffer's end keeps its digits: stripping would change its value.
    if (static_cast<size_t>(n) >= sizeof textBuffer) return textBuffer;
    size_t end = static_cast<size_t>(n);
    while (end > 0 && textBuffer[end - 1] == '0') --end;
    textBuffer[end] = '\0';
    return textBuffer;
}

bool splitFirst(RWCString& text, RWCString& first, char delimiter) {
    if (text.isNull()) return true;
    size_t p = text.first(delimiter);
    if (p == RW_NPOS) {
        first = text;
        text = "";
    } else {
        first = text(0, p);
        text.remove(0, p + 1);
    }
    return false;
}
