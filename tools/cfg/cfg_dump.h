// The text form of a loaded CS.CFG record that tabrivant-cfg prints.
#pragma once

#include <string>

#include "config/scoring_config.h"

namespace tool {

// The named fields, one "Name: value" line each (texts in double quotes, bytes outside
// printable ASCII as \xNN), then the 522 bytes in hex, 16 a line: the offset as four
// hexadecimal digits and a colon, then the bytes as two-digit hexadecimal numbers separated
// by spaces ("0000: 10 5C 54 ..."). Every line ends in "\n".
std::string DumpScoringConfig(const config::ScoringConfigRecord& record);

// The 522 bytes alone, in the hex form above.
std::string HexDump(const config::ScoringConfigRecord::Bytes& bytes);

}  // namespace tool
