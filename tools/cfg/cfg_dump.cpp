/*
 * Renders a scoring config record as readable text. Each field becomes one "name: value" line:
 * strings are quoted with their unprintable bytes escaped, and numbers are written in decimal. A
 * hex dump of the record's raw bytes follows the fields.
 */
#include "tools/cfg/cfg_dump.h"

#include <cstdio>
#include <string_view>

namespace tool {
namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes, bytes 0x7F and above, and the double quote become \xHH, so a value stays on
    // one line and its closing quote stays unambiguous. For example, a tab becomes \x09.
    if (byte < 0x20 || byte >= 0x7F || c == '"') {
      // Four characters, such as \x09, plus the terminator.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void Line(std::string& out, std::string_view name, const std::string& value) {
  out.append(name).append(": ").append(value).append("\n");
}

}  // namespace

std::string HexDump(const config::ScoringConfigRecord::Bytes& bytes) {
  constexpr std::size_t kPerLine = 16;
  std::string out;
  // Sixteen bytes per line, each line led by its offset. For example, 20 bytes give a "0000:" line
  // with 16 values and a "0010:" line with 4. Empty input gives an empty string.
  for (std::size_t line = 0; line < bytes.size(); line += kPerLine) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X:", static_cast<unsigned>(line));
    out += text;
    for (std::size_t i = line; i < line + kPerLine && i < bytes.size(); ++i) {
      std::snprintf(text, sizeof text, " %02X", bytes[i]);
      out += text;
    }
    out += "\n";
  }
  return out;
}

std::string DumpScoringConfig(const config::ScoringConfigRecord& record) {
  using namespace config;
  std::string out;
  Line(out, "DatabaseFolder", Quoted(record.DatabaseFolder()));
  Line(out, "GameFileFolder", Quoted(record.GameFileFolder()));
  Line(out, "PlayerFolder", Quoted(record.PlayerFolder()));
  Line(out, "TournamentFolder", Quoted(record.TournamentFolder()));
  Line(out, "SelectedDatabaseFolder", Quoted(record.SelectedDatabaseFolder()));
  Line(out, "SecondPlayerFolder", Quoted(record.SecondPlayerFolder()));
  Line(out, "UseTournamentFolder", std::to_string(record.UseTournamentFolder()));
  Line(out, "Byte 83", std::to_string(record.Byte(kByte83)));
  Line(out, "Byte 165", std::to_string(record.Byte(kByte165)));
  Line(out, "Byte 166", std::to_string(record.Byte(kByte166)));
  Line(out, "Characters 175", Quoted(record.Chars(kChars175)));
  Line(out, "Characters 182", Quoted(record.Chars(kChars182)));
  Line(out, "Integer 322", std::to_string(record.Word(kWord322)));
  // The raw bytes come after the named fields.
  return out + HexDump(record.bytes());
}

}  // namespace tool
