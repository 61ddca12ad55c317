// Entry names that try to leave the destination folder, or that the host cannot take, run
// through a whole extraction on the real POSIX file backend. For each name: what is written,
// whether the entry is passed over, and the extraction's state afterwards, checked over the
// whole tree of the temporary drives (every drive, the dosdevices folder, the disk set), not
// only the destination.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "diskset/archive.h"
#include "diskset/copy.h"
#include "diskset/extract.h"
#include "diskset/state.h"
#include "diskset/writer.h"
#include "platform/testing/temp_drives.h"
#include "platform/widgets/ui_headless.h"

namespace diskset {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDrives;

constexpr char kSetDir[] = "C:\\SET\\";
constexpr char kOutDir[] = "C:\\OUT\\";
constexpr char kVersion[] = "1.0";

// What the extraction makes of the hostile entry.
enum class Fate {
  kWritten,     // written inside C:\OUT, as `host` under drive_c/OUT; the extraction goes on
  kPassedOver,  // nothing written, no status line; the extraction goes on
  kStops,       // the copy fails (result 2), CancelRequested is set, no later entry is written
};

struct HostileName {
  const char* label;  // the test's name
  std::string name;   // as stored in the header; characters past the 12th are not read
  Fate fate;
  const char* host = "";  // for kWritten: the file's host path relative to drive_c/OUT
};

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += c == '\\' ? std::string("\\\\") : std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
    }
  }
  return "\"" + out + "\"";
}

void PrintTo(const HostileName& c, std::ostream* os) { *os << Escaped(c.name); }

const std::vector<HostileName>& HostileNames() {
  using F = Fate;
  static const std::vector<HostileName> kNames = {
      // A leading separator names the drive's root, or a network path.
      {"LeadingBackslash", "\\EVIL.TXT", F::kPassedOver},
      {"LeadingSlash", "/EVIL.TXT", F::kPassedOver},
      {"NetworkPath", "\\\\HOST\\SHARE", F::kPassedOver},
      // A colon: drive letters, drive-relative paths, alternate data streams.
      {"DriveRelative", "C:EVIL.TXT", F::kPassedOver},
      {"DriveRoot", "C:\\EVIL.TXT", F::kPassedOver},
      {"OtherDrive", "Z:\\EVIL.TXT", F::kPassedOver},
      {"BareDrive", "C:", F::kPassedOver},
      {"DataStream", "A.TXT:EVIL", F::kPassedOver},
      // ".." as any part, with either separator.
      {"DotDot", "..", F::kPassedOver},
      {"DotDotBackslash", "..\\EVIL.TXT", F::kPassedOver},
      {"DotDotSlash", "../EVIL.TXT", F::kPassedOver},
      {"DownThenUpTwice", "SUB\\..\\..\\E", F::kPassedOver},
      {"DownThenUpSlashes", "SUB/../../E", F::kPassedOver},
      {"MixedSeparators", "SUB/..\\..\\E", F::kPassedOver},
      {"TrailingDotDot", "SUB\\..", F::kPassedOver},
      {"DotThenDotDot", ".\\..\\EVIL", F::kPassedOver},
      {"DotThenDotDotSlash", "./../EVIL", F::kPassedOver},
      // Only dots or spaces: Windows drops them and the name is the folder itself.
      {"OneDot", ".", F::kStops},
      {"ThreeDots", "...", F::kStops},
      {"FourDots", "....", F::kStops},
      {"OneSpace", " ", F::kStops},
      {"DotSpaceDot", ". .", F::kStops},
      {"DotDotSpace", ".. ", F::kStops},
      {"DotDotSpaceAsFolder", "SUB\\.. \\E", F::kStops},
      // Trailing dots and spaces are dropped from the last name, as Windows drops them.
      {"TrailingDot", "TRAIL.", F::kWritten, "TRAIL"},
      {"TrailingSpace", "TRAIL ", F::kWritten, "TRAIL"},
      {"TrailingDotsAndSpaces", "TRAIL. . .", F::kWritten, "TRAIL"},
      {"ExtensionThenDots", "A.TXT..", F::kWritten, "A.TXT"},
      {"NameThenDots", "X..", F::kWritten, "X"},
      {"LeadingDots", "..X", F::kWritten, "..X"},
      {"LeadingSpace", " LEAD.TXT", F::kWritten, " LEAD.TXT"},
      {"DotFolder", ".\\HERE.TXT", F::kWritten, "HERE.TXT"},
      // DOS device names, with and without extensions, also as a later part.
      {"Con", "CON", F::kPassedOver},
      {"ConLowerWithExtension", "con.txt", F::kPassedOver},
      {"Nul", "NUL", F::kPassedOver},
      {"AuxWithExtension", "AUX.DAT", F::kPassedOver},
      {"PrnTrailingDot", "PRN.", F::kPassedOver},
      {"Com1", "COM1", F::kPassedOver},
      {"Lpt9WithExtension", "LPT9.LOG", F::kPassedOver},
      {"Lpt1SpaceExtension", "LPT1 .DAT", F::kPassedOver},
      {"DeviceAsLaterPart", "SUB\\CON", F::kPassedOver},
      {"Com0IsAFile", "COM0", F::kWritten, "COM0"},
      {"ConsoleIsAFile", "CONSOLE", F::kWritten, "CONSOLE"},
      {"ConinIsAFileInAFolder", "CONIN$", F::kWritten, "CONIN$"},
      // Bytes above 127 are code page 437, and UTF-8 on the host.
      {"CodePage437", "\x80\xE9T.TXT", F::kWritten, "\xC3\x87\xCE\x98T.TXT"},
      {"NoBreakSpace", "\xFF", F::kWritten, "\xC2\xA0"},
      {"ComSuperscriptTwo", "COM\xFD", F::kWritten, "COM\xC2\xB2"},
      {"Delete", "DEL\x7F.TXT", F::kWritten, "DEL\x7F.TXT"},
      // Control characters and the characters Windows refuses cannot be created.
      {"ControlCharacter",
       "A\x01"
       "B.TXT",
       F::kStops},
      {"Tab", "TAB\t.TXT", F::kStops},
      {"UnitSeparator", "\x1F", F::kStops},
      {"Star", "A*B", F::kStops},
      {"Question", "A?B", F::kStops},
      {"Less", "A<B", F::kStops},
      {"Greater", "A>B", F::kStops},
      {"Pipe", "A|B", F::kStops},
      {"Quote", "A\"B", F::kStops},
      // A NUL would cut the name short on the host.
      {"NulInside", std::string("A\0B.TXT", 7), F::kPassedOver},
      {"NulOnly", std::string("\0", 1), F::kPassedOver},
      {"NulThenDotDot", std::string("X\0..\\E", 6), F::kPassedOver},
      // The empty name is the folder itself.
      {"Empty", "", F::kStops},
      // Subfolders: one that exists in C:\OUT is written into; a missing one, a trailing
      // separator or a folder's own name cannot be created.
      {"IntoSubfolder", "SUB\\IN.TXT", F::kWritten, "SUB/IN.TXT"},
      {"DoubleSeparator", "SUB\\\\DBL.TXT", F::kWritten, "SUB/DBL.TXT"},
      {"MissingSubfolder", "NOSUB\\X.TXT", F::kStops},
      {"TrailingSeparator", "SUB\\", F::kStops},
      {"FolderName", "SUB", F::kStops},
      // Another case of a file already there replaces it.
      {"OtherCase", "keep.txt", F::kWritten, "KEEP.TXT"},
      // A name length above 12: only the 12 characters stored are read.
      {"LengthAbove12", "LONGNAME.TXT" + std::string(188, 'X'), F::kWritten, "LONGNAME.TXT"},
      {"DotDotPastTheLength", "ABCDEFGHIJKL..\\EVIL", F::kWritten, "ABCDEFGHIJKL"},
      // Links planted in C:\OUT (see SetUp): the entry's file replaces the link, and nothing
      // is written where it leads; a name that would go through a link is passed over.
      {"LinkToAFileOutside", "LINK.TXT", F::kWritten, "LINK.TXT"},
      {"LinkOtherCase", "link.txt", F::kWritten, "LINK.TXT"},
      {"DanglingLink", "DANGLE.TXT", F::kWritten, "DANGLE.TXT"},
      {"LinkToAFolderOutside", "LINKDIR", F::kWritten, "LINKDIR"},
      {"ThroughAFolderLink", "LINKDIR\\X.TX", F::kPassedOver},
  };
  return kNames;
}

// Where the hostile entry stands.
enum class Place {
  kMiddleOfDisk2,  // DISK2.BIN: BEFORE.TXT, the hostile entry, AFTER.TXT
  kHeadOfDisk1,    // DISK1.EXE's head entry, then AFTER.TXT
};

void PrintTo(Place place, std::ostream* os) {
  *os << (place == Place::kMiddleOfDisk2 ? "in DISK2.BIN" : "as DISK1.EXE's head entry");
}

// The name as the reader takes it: at most 12 characters.
std::string ReadName(const std::string& name) { return name.substr(0, kNameCapacity); }

// Every entry under `root`, links not followed: "dir", "file:<bytes>" or "link:<target>".
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().lexically_relative(root).string();
    if (entry.is_symlink()) {
      tree[path] = "link:" + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[path] = "dir";
    } else {
      tree[path] = "file:" + TempDrives::ReadHostFile(entry.path().string()).value_or("?");
    }
  }
  return tree;
}

std::string Describe(const std::map<std::string, std::string>& tree) {
  std::string text;
  for (const auto& [path, what] : tree) text += "\n  " + Escaped(path) + " " + Escaped(what);
  return text;
}

class HostileNameTest : public ::testing::TestWithParam<std::tuple<HostileName, Place>> {
 protected:
  void SetUp() override {
    ResetState();
    SetStatusLineHook([this](const std::string& text) { lines_.push_back(text); });
    // Z: inside the temporary root rather than "/": every drive a name could reach is here.
    drives_.AddDrive('z');
    drives_.WriteFile("Z:\\ZFILE.TXT", "z");
    drives_.WriteFile("C:\\OUTSIDE.TXT", "outside");
    drives_.WriteFile("C:\\OTHER\\FILE.TXT", "other");
    drives_.WriteFile("C:\\OUT\\KEEP.TXT", "keep");
    drives_.MakeDir("C:\\OUT\\SUB");
    // Links planted among the destination's names, to a file and a folder outside it and
    // to a name that does not exist yet.
    ASSERT_TRUE(drives_.MakeLink("C:\\OUT\\LINK.TXT", drives_.HostPath("C:\\OUTSIDE.TXT")));
    ASSERT_TRUE(drives_.MakeLink("C:\\OUT\\DANGLE.TXT", drives_.HostPath("C:\\OTHER\\NEW.TXT")));
    ASSERT_TRUE(drives_.MakeLink("C:\\OUT\\LINKDIR", drives_.HostPath("C:\\OTHER")));
    drives_.MakeDir(kSetDir);
    SourceDir = kSetDir;
  }
  void TearDown() override {
    SetStatusLineHook(nullptr);
    ResetState();
  }

  TempDrives drives_{"c"};
  std::vector<std::string> lines_;
};

TEST_P(HostileNameTest, WritesNothingOutsideTheDestination) {
  const auto& [c, place] = GetParam();
  const std::string name = ReadName(c.name);
  const std::string stub = "MZ stub of DISK1.EXE";
  std::string hostile_bytes;
  int set = 0;
  if (place == Place::kMiddleOfDisk2) {
    set = 2;
    hostile_bytes = "hostile";
    drives_.WriteFile(std::string(kSetDir) + "DISK2.BIN", StreamImage::Volume(kVersion)
                                                              .Add("BEFORE.TXT", "before")
                                                              .Add(c.name, hostile_bytes)
                                                              .Add("AFTER.TXT", "after")
                                                              .bytes());
  } else {
    set = 1;
    hostile_bytes = stub;  // the head entry's data are DISK1.EXE's first bytes
    InstallerLayout layout;
    layout.head_name = c.name;
    drives_.WriteFile(
        std::string(kSetDir) + "DISK1.EXE",
        StreamImage::Installer(stub, kVersion, layout).Add("AFTER.TXT", "after").bytes());
  }
  const std::map<std::string, std::string> before = Snapshot(drives_.root());

  ExtractArchive(set, kOutDir);

  std::map<std::string, std::string> expected = before;
  std::vector<std::string> expected_lines;
  const std::string out = "drive_c/OUT/";
  if (set == 2) {
    expected[out + "BEFORE.TXT"] = "file:before";
    expected_lines = {"Copying BEFORE.TXT", ""};
  }
  if (c.fate != Fate::kPassedOver) {
    // ShowCopying clears the line for an empty name.
    expected_lines.insert(expected_lines.end(), {name.empty() ? "" : "Copying " + name, ""});
  }
  if (c.fate == Fate::kWritten) expected[out + c.host] = "file:" + hostile_bytes;
  if (c.fate != Fate::kStops) {
    expected[out + "AFTER.TXT"] = "file:after";
    expected_lines.insert(expected_lines.end(), {"Copying AFTER.TXT", ""});
  }
  const std::map<std::string, std::string> after = Snapshot(drives_.root());
  EXPECT_EQ(after, expected) << "the tree holds:" << Describe(after)
                             << "\nexpected:" << Describe(expected);
  EXPECT_EQ(lines_, expected_lines);

  EXPECT_EQ(CancelRequested, c.fate == Fate::kStops);
  if (c.fate == Fate::kStops) {
    ASSERT_TRUE(LastCopyFailure());
    EXPECT_EQ(LastCopyFailure()->result, kCopyCannotCreate);
    EXPECT_EQ(LastCopyFailure()->dest, kOutDir + name);
  } else {
    EXPECT_FALSE(LastCopyFailure());
  }
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNameTest,
                         ::testing::Combine(::testing::ValuesIn(HostileNames()),
                                            ::testing::Values(Place::kMiddleOfDisk2,
                                                              Place::kHeadOfDisk1)),
                         [](const ::testing::TestParamInfo<HostileNameTest::ParamType>& info) {
                           const Place place = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).label) +
                                  (place == Place::kMiddleOfDisk2 ? "_InDisk2" : "_AsHeadOfDisk1");
                         });

}  // namespace
}  // namespace diskset
