#pragma once
// Internal to the kit: one strftime letter applied to a broken-down time in the "C" locale,
// independent of the process's global locale.
#include <ctime>
#include <string>

namespace rwkit {
std::string formatLetter(const std::tm& tm, char letter);
}
