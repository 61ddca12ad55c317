/*
 * Checks the path helpers against fixed cases. ParseWindowsPath runs against the TestDriveDir
 * table with C: as the current drive. The remaining tests cover SplitPattern splits,
 * MatchesPattern against listing patterns, the code page 437 and UTF-8 mapping in both directions,
 * and ASCII-only case folding.
 */
#include "platform/files/windows_path.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// Current folders of the drives in these tests: C:\WORK\SUB, D:\ and no E:.
std::string TestDriveDir(char drive) {
  // Drive D:'s current folder is its root, so "D:" parses to "D:\" while "C:" parses to
  // "C:\WORK\SUB". The "" for every other drive is what turns relative paths there into nullopt.
  switch (drive) {
    case 'C':
      return "C:\\WORK\\SUB";
    case 'D':
      return "D:\\";
    default:
      return "";
  }
}

// The relative cases all resolve against C:\WORK\SUB. For example "..\X" first adds WORK and SUB,
// then ".." removes SUB, giving "C:\WORK\X". "C:\A\\B\" shows that doubled and trailing separators
// leave no empty names.
TEST(ParseWindowsPathTest, MakesFullPaths) {
  static const struct {
    const char* path;
    const char* full;
  } cases[] = {
      {"C:\\TABRIVAN\\INSTALL.EXE", "C:\\TABRIVAN\\INSTALL.EXE"},
      {"c:/tabrivan/install.exe", "C:\\tabrivan\\install.exe"},
      {"A:\\", "A:\\"},
      {"D:", "D:\\"},
      {"C:", "C:\\WORK\\SUB"},
      {"DISK", "C:\\WORK\\SUB\\DISK"},
      {"C:DISK", "C:\\WORK\\SUB\\DISK"},
      {"D:DISK", "D:\\DISK"},
      {"\\X", "C:\\X"},
      {"..\\X", "C:\\WORK\\X"},
      {"C:\\..\\X", "C:\\X"},
      {"C:\\..\\..\\..", "C:\\"},
      {"C:\\A\\.\\B\\..\\C", "C:\\A\\C"},
      {"C:\\A\\\\B\\", "C:\\A\\B"},
      {"C:\\A.\\B", "C:\\A\\B"},
      {"C:\\NAME. . .", "C:\\NAME"},
      {"C:\\A\\...", "C:\\A"},
      {"C:\\...\\X", "C:\\...\\X"},
      {"C:\\A \\X", "C:\\A \\X"},
      {"C:\\\x8E\x99", "C:\\\x8E\x99"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseWindowsPath(c.path, 'C', TestDriveDir);
    ASSERT_TRUE(parsed.has_value()) << c.path;
    EXPECT_EQ(parsed->Text(), c.full) << c.path;
  }
}

// "E:DISK" fails because E has no current folder. "DISK\E:X" fails only at name validation,
// because the colon is not at position 1 and so stays inside the name "E:X".
TEST(ParseWindowsPathTest, RefusesWhatWindowsRefuses) {
  static const char* const cases[] = {
      "",          "\\\\server\\share\\X",
      "C:\\A*B",   "C:\\A?",
      "C:\\A:B",   "C:\\A<B",
      "C:\\A|B",   "C:\\A\"B",
      "C:\\A\x01", "E:DISK",
      "DISK\\E:X",
  };
  for (const char* path : cases) {
    EXPECT_FALSE(ParseWindowsPath(path, 'C', TestDriveDir).has_value()) << path;
  }
  // The explicit length keeps the embedded NUL in the text; built from a C string the text would
  // end at "C:\A".
  EXPECT_FALSE(ParseWindowsPath(std::string("C:\\A\0B", 6), 'C', TestDriveDir).has_value());
  // A relative path on the current drive needs its current folder.
  EXPECT_FALSE(ParseWindowsPath("DISK", 'E', TestDriveDir).has_value());
}

// The flag follows the text's last character, with either slash; Text itself drops it.
TEST(ParseWindowsPathTest, KeepsTheTrailingSeparator) {
  EXPECT_TRUE(ParseWindowsPath("C:\\TABRIVAN\\", 'C', TestDriveDir)->trailing_separator);
  EXPECT_FALSE(ParseWindowsPath("C:\\TABRIVAN", 'C', TestDriveDir)->trailing_separator);
  EXPECT_TRUE(ParseWindowsPath("C:/TABRIVAN/", 'C', TestDriveDir)->trailing_separator);
}

// The folder part keeps its separator, and a pattern with neither separator nor drive gets "." as
// its folder.
TEST(SplitPatternTest, SplitsFolderAndName) {
  static const struct {
    const char* pattern;
    const char* folder;
    const char* name;
  } cases[] = {
      {"A:\\*.*", "A:\\", "*.*"}, {"A:\\SUB\\*.*", "A:\\SUB\\", "*.*"},
      {"C:*.TXT", "C:", "*.TXT"}, {"*.*", ".", "*.*"},
      {"C:/X/Y", "C:/X/", "Y"},   {"C:\\X\\", "C:\\X\\", ""},
  };
  for (const auto& c : cases) {
    const auto [folder, name] = SplitPattern(c.pattern);
    EXPECT_EQ(folder, c.folder) << c.pattern;
    EXPECT_EQ(name, c.name) << c.pattern;
  }
}

// Besides the wildcard rules, "\x82*" shows that bytes above 0x7F compare as exact bytes.
TEST(MatchesPatternTest, MatchesAsWindowsListings) {
  static const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "DISK", true},
      {"*.*", "INSTALL.EXE", true},
      {"*.*", ".", true},
      {"*", "A.B.C", true},
      {"*.EXE", "install.exe", true},
      {"*.EXE", "INSTALL.BIN", false},
      {"DISK?", "DISK1", true},
      {"DISK?", "DISK", true},
      {"DISK?", "DISK12", false},
      {"DISK?.BIN", "DISK2.BIN", true},
      {"DISK.*", "DISK", true},
      {"DISK.*", "DISK.TXT", true},
      {"DISK.*", "DISKS", false},
      {"score.ovr", "SCORE.OVR", true},
      {"SCORE.OVR", "SCORE.OV", false},
      {"*X*", "ABXCD", true},
      {"*X*", "ABCD", false},
      {"\x82*", "\x82T\x82", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

// Each case goes both ways, so the expected UTF-8 must also map back to the same single byte.
TEST(CodePageTest, MapsCodePage437ToUtf8AndBack) {
  static const struct {
    const char* cp437;
    const char* utf8;
  } cases[] = {
      {"PLAIN.TXT", "PLAIN.TXT"},
      {"\x80", "\xC3\x87"},                // C with cedilla
      {"\x82T\x82", "\xC3\xA9T\xC3\xA9"},  // e acute
      {"\x9E", "\xE2\x82\xA7"},            // peseta sign
      {"\xE1", "\xC3\x9F"},                // sharp s
      {"\xFF", "\xC2\xA0"},                // no-break space
      {"\x7F", "\x7F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437ToUtf8(c.cp437), c.utf8) << c.cp437;
    EXPECT_EQ(Utf8ToCp437(c.utf8).value_or("<none>"), c.cp437) << c.utf8;
  }
  // Every byte survives the round trip.
  std::string all;
  // All byte values except 0 go through both conversions; a mismatch in either direction makes the
  // comparison fail against "".
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)).value_or(""), all);
}

// Each case fails a different check: a code point missing from the table, a four-byte lead, a
// sequence cut short, a continuation byte without its 0x80 marker, an overlong two-byte form
// giving 0, and a byte that cannot start a sequence.
TEST(CodePageTest, RefusesWhatTheCodePageCannotSpell) {
  static const char* const cases[] = {
      "\xE4\xB8\xAD",      // a CJK character
      "\xF0\x9F\x98\x80",  // an emoji
      "\xC3",              // cut short
      "\xC3\x28",          // a bad continuation byte
      "\xC0\x80",          // an overlong NUL
      "\xFF",              // not UTF-8 at all
  };
  for (const char* text : cases) EXPECT_FALSE(Utf8ToCp437(text).has_value()) << text;
}

// Only a to z are folded, so high bytes come out unchanged and are compared exactly.
TEST(CaseTest, FoldsAsciiOnly) {
  EXPECT_EQ(AsciiUpper("Disk1.exe\x82"), "DISK1.EXE\x82");
  EXPECT_TRUE(EqualsIgnoringCase("c:\\tabrivan", "C:\\TABRIVAN"));
  EXPECT_FALSE(EqualsIgnoringCase("\x82", "\x90"));  // e acute and E acute stay apart
  EXPECT_FALSE(EqualsIgnoringCase("AB", "ABC"));
}

}  // namespace
}  // namespace platform
