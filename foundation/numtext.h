#pragma once
// Numbers as decimal text. All four number functions share one static 256-character buffer:
// a result stays valid only until the next call of any of them, so copy it at once.
#include <cstdint>

#include "host/rwkit/cstring.h"

const char* intToText(std::int32_t n);
const char* unsignedToText(std::uint32_t n);
// Six decimals, then trailing zeros removed (a final "." stays: 3 gives "3.").
const char* doubleToText(double x);
// Exactly that many decimals (none and no dot for 0).
const char* doubleToText(double x, std::int32_t decimals);

// Cuts the first field off text: first = the part before the first delimiter (or all of
// text), text loses it and the delimiter. Returns true (first unchanged) when text is empty.
bool splitFirst(RWCString& text, RWCString& first, char delimiter);
