/*
 * Fills a ScoringConfigRecord with known texts, bytes, characters and a word, dumps it with
 * DumpScoringConfig, and checks each named-field line and then chosen hex lines of the 522-byte
 * dump. The expected lines show how the dump escapes bytes and how the record lays out its texts
 * and words.
 */
#include "tools/cfg/cfg_dump.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tool {
namespace {

// A final "\n" gives no empty last element, so the count is exactly the number of dumped lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CfgDumpTest, NamedFieldsThenHex) {
  config::ScoringConfigRecord record;
  record.SetShortText(config::kDatabaseFolder, "\\TABRIVAN\\DBASE\\");
  // The length is given explicitly; 0x01, 0xE9 and the double quote are all expected back in \xNN
  // form.
  record.SetShortText(config::kPlayerFolder, std::string("\\P\x01\xE9\"", 5));
  record.SetShortText(config::kTournamentFolder, "\\T\\");
  record.SetShortText(config::kSelectedDatabaseFolder, "\\T\\");
  record.SetByte(config::kUseTournamentFolder, 7);
  record.SetByte(config::kByte83, 20);
  record.SetByte(config::kByte165, 2);
  record.SetByte(config::kByte166, 255);
  record.SetChars(config::kChars175, "WWWWW");
  record.SetChars(config::kChars182, "Generic Narrow      ");
  record.SetWord(config::kWord322, 0x1234);
  record.bytes()[512] = 0x0F;
  record.bytes()[521] = 0xAB;

  const std::vector<std::string> lines = Lines(DumpScoringConfig(record));
  const std::vector<std::string> named = {
      "DatabaseFolder: \"\\TABRIVAN\\DBASE\\\"",
      "GameFileFolder: \"\"",
      "PlayerFolder: \"\\P\\x01\\xE9\\x22\"",
      "TournamentFolder: \"\\T\\\"",
      "SelectedDatabaseFolder: \"\\T\\\"",
      "SecondPlayerFolder: \"\"",
      "UseTournamentFolder: 7",
      "Byte 83: 20",
      "Byte 165: 2",
      "Byte 166: 255",
      "Characters 175: \"WWWWW\"",
      "Characters 182: \"Generic Narrow      \"",
      "Integer 322: 4660",
  };
  // 522 bytes are 32 lines of 16 (512 bytes) plus one line of 10.
  ASSERT_EQ(lines.size(), named.size() + 33);  // 522 bytes: 32 full lines and one of 10
  for (std::size_t i = 0; i < named.size(); ++i) EXPECT_EQ(lines[i], named[i]);

  const std::size_t hex = named.size();
  // The first byte, 10 (16), matches the 16 characters of the database folder text that follow it.
  EXPECT_EQ(lines[hex], "0000: 10 5C 54 41 42 52 49 56 41 4E 5C 44 42 41 53 45");
  EXPECT_EQ(lines[hex + 20], "0140: 00 00 34 12 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(lines[hex + 32], "0200: 0F 00 00 00 00 00 00 00 00 AB");
}

}  // namespace
}  // namespace tool
