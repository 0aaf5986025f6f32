#pragma once
// The checksums of the journal's lines. Every line of the journal file, its first and last
// included, starts with the CRC-32 of the rest of the line in eight upper-case hexadecimal
// digits and a blank, so that a damaged record (a flipped bit, a line end lost or added) is
// a damaged journal, never another instruction.
#include <string>

#include "host/rwkit/cstring.h"

// The journal's text with a checksum in front of each line.
std::string sealedJournal(const std::string& text);
// One line of the text (without its line end) onto out, sealed, with its line end.
void appendSealedLine(std::string& out, const std::string& line);
// The text without its checksums. BaseError naming the journal file when a line's checksum
// does not match, or a line holds a raw control byte, a byte from 0x7F on or none at all
// (the writer writes such bytes as "%" and two hexadecimal digits).
std::string unsealedJournal(const std::string& sealed, const RWCString& file);
