/*
 * Tests the 31-byte archive header and the routines that walk a disk set's stream through the
 * shared state in diskset/state.h. Decoding and encoding are checked byte by byte. ReadEntryHeader
 * reads at ArchivePos, reports the count in ReadCount and advances by one header length even at
 * end of file. LocateFirstEntry scans DISK1.EXE for the marker from offset 58000 and leaves
 * ArchivePos past the volume header. ValidateDiskSet checks DISK2.BIN and then DISK3.BIN against
 * SetVersion, showing one OK box and terminating on the first problem.
 */
#include "diskset/archive.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "diskset/state.h"
#include "diskset/test_support.h"
#include "diskset/writer.h"
#include "platform/widgets/ui.h"
#include "platform/widgets/ui_headless.h"

namespace diskset {
namespace {

using test::DiskSetTest;
using test::kOutDir;
using test::kSetDir;

// Builds a header from raw text: bytes past the header's capacity are dropped, and a shorter text
// leaves the remaining bytes as the default-constructed header holds them.
ArchiveHeader FromBytes(std::string_view text) {
  ArchiveHeader h;
  for (std::size_t i = 0; i < text.size() && i < h.bytes.size(); ++i) {
    h.bytes[i] = static_cast<std::uint8_t>(text[i]);
  }
  return h;
}

// Raw bytes from their values.
std::string B(std::initializer_list<int> values) {
  std::string s;
  // Values 128 to 255 pass through char and come back as the same bytes when FromBytes casts them
  // to uint8_t.
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The layout, byte by byte: name length, 12 name bytes, size, date, spare, version length,
// 8 version bytes.
TEST(ArchiveHeaderTest, DecodesFieldsAtTheirOffsets) {
  // The field widths add up to kHeaderLength: 1 + 12 + 4 + 4 + 1 + 1 + 8 = 31. Sizes and dates are
  // little-endian, so 0x10, 0x27, 0, 0 reads as 0x2710 = 10000.
  const struct {
    std::string bytes;
    std::string name;
    std::int32_t size;
    std::int32_t date;
    std::string version;
  } kCases[] = {
      {B({11}) + "INSTALL.EXE" + B({0}) + B({0x10, 0x27, 0, 0}) + B({0, 0x60, 0xcf, 0x2a}) + "Z" +
           B({4}) + "2.10" + B({0, 0, 0, 0}),
       "INSTALL.EXE", 10000, 0x2acf6000, "2.10"},
      // Negative size, a name of 12 characters, a version of 8.
      {B({12}) + "ABCDEFGHIJKL" + B({0xff, 0xff, 0xff, 0xff}) + B({0, 0, 0, 0}) + B({0}) + B({8}) +
           "12345678",
       "ABCDEFGHIJKL", -1, 0, "12345678"},
      // Length bytes above the capacity: the characters stored.
      {B({14}) + "ABCDEFGHIJKL" + B({1, 0, 0, 0}) + B({0xff, 0xff, 0xff, 0xff}) + B({0}) + B({9}) +
           "VERSION9",
       "ABCDEFGHIJKL", 1, -1, "VERSION9"},
      // Bytes past the length are not part of the name.
      {B({1}) + "AXXXXXXXXXXX" + B({0, 0, 0, 0x80}) + std::string(14, '\0'), "A",
       std::int32_t(0x80000000), 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Guards the table itself: a case string of the wrong length would shift every field after the
    // slip.
    ASSERT_EQ(c.bytes.size(), static_cast<std::size_t>(kHeaderLength));
    const ArchiveHeader h = FromBytes(c.bytes);
    EXPECT_EQ(h.name(), c.name);
    // In the fourth case the high byte 0x80 makes the size the most negative 32-bit value,
    // 0x80000000.
    EXPECT_EQ(h.size(), c.size);
    EXPECT_EQ(h.date(), c.date);
    EXPECT_EQ(h.version(), c.version);
  }
}

TEST(ArchiveHeaderTest, EncodersWriteTheSameLayout) {
  // Same fields as the first decoding case, but the spare byte is written as 0 where that case
  // held 'Z', which the decoder ignores.
  const ArchiveHeader made = MakeHeader("INSTALL.EXE", 10000, 0x2acf6000, "2.10");
  const ArchiveHeader expected =
      FromBytes(B({11}) + "INSTALL.EXE" + B({0}) + B({0x10, 0x27, 0, 0}) +
                B({0, 0x60, 0xcf, 0x2a}) + B({0}) + B({4}) + "2.10" + B({0, 0, 0, 0}));
  EXPECT_EQ(made.bytes, expected.bytes);
}

TEST(ArchiveHeaderTest, ComparesVersionsAsShortTexts) {
  static const struct {
    std::string stored;  // what set_version gets: more than 8 characters keeps the length
    std::string set_version;
    bool equal;
  } kCases[] = {
      {"2.10", "2.10", true},         {"", "", true},          {"2.10X", "2.10", false},
      {"2.1", "2.10", false},         {"2.10", "2.1", false},  {"ABCDEFGHI", "ABCDEFGH", false},
      {"ABCDEFGH", "ABCDEFGH", true}, {"2.10", "2.11", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("stored \"" + c.stored + "\" against \"" + c.set_version + "\"");
    // Name, size and date are empty or zero, so only the version bytes and their length byte
    // decide. "ABCDEFGHI" stores eight characters with a length of 9, so it differs from
    // "ABCDEFGH".
    EXPECT_EQ(MakeHeader("", 0, 0, c.stored).VersionEquals(c.set_version), c.equal);
  }
}

TEST(ArchiveHeaderTest, AdvancingNeverWrapsPastTheLargestOffset) {
  EXPECT_EQ(AdvanceArchivePos(60040, 31), 60071);
  // The sum would exceed 0x7fffffff, so the result stops there instead of turning negative.
  EXPECT_EQ(AdvanceArchivePos(0x7fffff00, 0x7fffffff), 0x7fffffff);
  EXPECT_EQ(AdvanceArchivePos(0x7fffffff, 31), 0x7fffffff);
}

class ReadEntryHeaderTest : public DiskSetTest {};

TEST_F(ReadEntryHeaderTest, ReadsAtArchivePosAndMovesOn) {
  // The image is a 31-byte volume header, then A.TXT's header at 31 and its three data bytes at 62
  // to 64, 65 bytes in all.
  drives_.WriteFile(Set("DISK2.BIN"), StreamImage::Volume("2.10").Add("A.TXT", "abc").bytes());
  ArchivePath = Set("DISK2.BIN");
  ArchivePos = 31;
  ArchiveHeader h;
  ReadEntryHeader(h);
  // A full header was read, and ArchivePos moved from 31 past it to 62, where A.TXT's data starts.
  EXPECT_EQ(ReadCount, 31);
  EXPECT_EQ(ArchivePos, 62);
  EXPECT_EQ(h.name(), "A.TXT");
  EXPECT_EQ(h.size(), 3);
  // At the end of the file: nothing read, and the position moves on all the same.
  ArchivePos = 65;
  ReadEntryHeader(h);
  EXPECT_EQ(ReadCount, 0);
  EXPECT_EQ(ArchivePos, 96);
}

TEST_F(ReadEntryHeaderTest, MissingFileGivesMinusOne) {
  ArchivePath = Set("DISK2.BIN");
  ArchivePos = 0;
  ArchiveHeader h;
  ReadEntryHeader(h);
  // -1 marks a file that could not be opened, unlike 0 for a read at its end; the position
  // advances all the same.
  EXPECT_EQ(ReadCount, -1);
  EXPECT_EQ(ArchivePos, 31);
}

class LocateFirstEntryTest : public DiskSetTest {};

TEST_F(LocateFirstEntryTest, FindsTheMarkerWhereTheScanReachesIt) {
  static const struct {
    const char* what;
    std::int32_t marker;  // where the writer puts it
    std::size_t tail;     // bytes after the head entry's header
    bool found;
  } kCases[] = {
      {"at the first offset scanned", 58000, 0, true},
      {"at 60000", 60000, 0, true},
      {"across the first window's end", 62090, 0, true},
      {"at the last offset found", kLastMarkerOffset, 0, true},
      {"one byte too far in a long file", kLastMarkerOffset + 1, 5000, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case starts from fresh state, since the previous case's LocateFirstEntry changed
    // ArchivePath, ArchivePos and SetVersion.
    ResetState();
    SourceDir = kSetDir;
    InstallerLayout layout;
    layout.marker_offset = c.marker;
    drives_.WriteFile(Set("DISK1.EXE"), StreamImage::Installer("MZstub", "3.05", layout)
                                            .AddBytes(std::string(c.tail, 'x'))
                                            .bytes());
    EXPECT_EQ(LocateFirstEntry(), c.found);
    // On failure too, ArchivePath is left naming DISK1.EXE.
    EXPECT_EQ(ArchivePath, Set("DISK1.EXE"));
    if (c.found) {
      // The marker takes 9 bytes and the volume header 31, so a marker at 58000 leaves ArchivePos
      // at 58040.
      EXPECT_EQ(ArchivePos, c.marker + 9 + 31) << "at the head entry's header";
      EXPECT_EQ(ReadCount, 31);
      EXPECT_EQ(SetVersion, "3.05");
      EXPECT_EQ(EntryHeader.version(), "3.05");
    } else {
      EXPECT_EQ(SetVersion, "");
    }
  }
}

TEST_F(LocateFirstEntryTest, HeadEntryHeaderFollowsTheVolumeHeader) {
  InstallerLayout layout;
  layout.marker_offset = 60000;
  drives_.WriteFile(Set("DISK1.EXE"), StreamImage::Installer(std::string(1000, 's'), "3.05", layout)
                                          .Add("NEXT.DAT", "data")
                                          .bytes());
  ASSERT_TRUE(LocateFirstEntry());
  EXPECT_EQ(ArchivePos, 60040);
  // The head entry stands for the stub before the marker: its size is the stub's 1000 bytes, and
  // NEXT.DAT's header follows it directly at 60071, with no data between.
  ReadEntryHeader(EntryHeader);
  EXPECT_EQ(EntryHeader.name(), "INSTALL.EXE");
  EXPECT_EQ(EntryHeader.size(), 1000);
  EXPECT_EQ(ArchivePos, 60071);
  ReadEntryHeader(EntryHeader);
  EXPECT_EQ(EntryHeader.name(), "NEXT.DAT");
}

TEST_F(LocateFirstEntryTest, FailsWithoutAMarkerInRange) {
  const std::string marker(kArchiveMarker);
  static const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"shorter than 58000 bytes", std::string(57000, 'x') + marker + std::string(200, 'y')},
      {"marker only before 58000", std::string(40000, 'x') + marker + std::string(100000, 'y')},
      {"marker straddling 58000", std::string(57996, 'x') + marker + std::string(100000, 'y')},
      {"no marker, shorter than 500000", std::string(300000, 'x')},
      {"no marker, longer than the scan", std::string(600000, 'x')},
      {"marker only past 503483", std::string(503484, 'x') + marker + std::string(1000, 'y')},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    drives_.WriteFile(Set("DISK1.EXE"), c.bytes);
    SetVersion = "OLD";
    // Only start offsets from 58000 on count, so a marker starting at 57996 is missed though it
    // overlaps 58000; one starting at 503484 lies past the scan.
    EXPECT_FALSE(LocateFirstEntry());
    // A failed scan leaves SetVersion as it was.
    EXPECT_EQ(SetVersion, "OLD");
  }
}

TEST_F(LocateFirstEntryTest, FindsTheFirstMarkerAtOrAfter58000) {
  const std::string marker(kArchiveMarker);
  // A marker before 58000 is never looked at; of two after it, the first counts.
  std::string bytes = std::string(50000, 'x') + marker;
  // Padding places the second marker at 59000 and, below, a third at 70000 whose header holds only
  // zero bytes, so that SetVersion being FIRST shows the scan stopped at the earlier one.
  bytes.resize(59000, 'x');
  const ArchiveHeader volume = MakeHeader("", 0, 0, "FIRST");
  bytes += marker + std::string(volume.bytes.begin(), volume.bytes.end());
  bytes.resize(70000, 'x');
  bytes += marker + std::string(31, '\0');
  drives_.WriteFile(Set("DISK1.EXE"), bytes);
  ASSERT_TRUE(LocateFirstEntry());
  EXPECT_EQ(SetVersion, "FIRST");
  // 59000 + 9 + 31 = 59040.
  EXPECT_EQ(ArchivePos, 59040);
}

TEST_F(LocateFirstEntryTest, MissingFileChangesNothing) {
  ArchivePos = 1234;
  ReadCount = 77;
  SetVersion = "KEEP";
  // With no DISK1.EXE at all, not even ArchivePos or ReadCount are touched.
  EXPECT_FALSE(LocateFirstEntry());
  EXPECT_EQ(ArchivePos, 1234);
  EXPECT_EQ(ReadCount, 77);
  EXPECT_EQ(SetVersion, "KEEP");
}

TEST_F(LocateFirstEntryTest, VersionLongerThanEightGivesTheEightStored) {
  drives_.WriteFile(Set("DISK1.EXE"), StreamImage::Installer("MZ", "VERSION9X").bytes());
  ASSERT_TRUE(LocateFirstEntry());
  // The length byte 9 is capped to the eight characters stored.
  EXPECT_EQ(SetVersion, "VERSION9");
}

// A file that ends inside its volume header has no stream.
TEST_F(LocateFirstEntryTest, EndingInsideTheVolumeHeaderIsNoStream) {
  drives_.WriteFile(Set("DISK1.EXE"),
                    StreamImage::Installer("MZ", "3.05").Truncate(58000 + 9 + 20).bytes());
  SetVersion = "KEEP";
  // A volume header cut short fails the whole locate, and SetVersion keeps its value.
  EXPECT_FALSE(LocateFirstEntry());
  EXPECT_EQ(SetVersion, "KEEP");
}

class ValidateDiskSetTest : public DiskSetTest {};

TEST_F(ValidateDiskSetTest, ChecksDisk2ThenDisk3) {
  const std::string v = "2.10";
  const std::string set = kSetDir;
  const struct {
    const char* what;
    std::optional<std::string> disk2, disk3;
    std::string set_version;
    std::optional<std::string> box;  // the one box expected, or none
  } kCases[] = {
      {"sound", StreamImage::Volume(v).Add("A", "a").bytes(), StreamImage::Volume(v).bytes(), v,
       std::nullopt},
      {"DISK2.BIN of exactly 31 bytes", StreamImage::Volume(v).bytes(),
       StreamImage::Volume(v).bytes(), v, std::nullopt},
      {"DISK2.BIN missing", std::nullopt, StreamImage::Volume(v).bytes(), v,
       "File " + set + "DISK2.BIN not found."},
      {"both missing: only DISK2.BIN named", std::nullopt, std::nullopt, v,
       "File " + set + "DISK2.BIN not found."},
      {"DISK3.BIN missing", StreamImage::Volume(v).bytes(), std::nullopt, v,
       "File " + set + "DISK3.BIN not found."},
      {"DISK2.BIN one character longer", StreamImage::Volume("2.10X").bytes(),
       StreamImage::Volume(v).bytes(), v, "File " + set + "DISK2.BIN is invalid."},
      {"DISK2.BIN version length 9", StreamImage::Volume("ABCDEFGHI").bytes(),
       StreamImage::Volume(v).bytes(), "ABCDEFGH", "File " + set + "DISK2.BIN is invalid."},
      {"DISK2.BIN shorter than a header", StreamImage::Volume(v).Truncate(30).bytes(),
       StreamImage::Volume(v).bytes(), v, "File " + set + "DISK2.BIN is invalid."},
      {"DISK2.BIN empty", std::string(), StreamImage::Volume(v).bytes(), v,
       "File " + set + "DISK2.BIN is invalid."},
      {"DISK3.BIN of another version", StreamImage::Volume(v).bytes(),
       StreamImage::Volume("2.11").bytes(), v, "File " + set + "DISK3.BIN is invalid."},
      {"no DISK1.EXE stream: empty versions match", StreamImage::Volume("").bytes(),
       StreamImage::Volume("").bytes(), "", std::nullopt},
      {"no DISK1.EXE stream: DISK2.BIN names a version", StreamImage::Volume(v).bytes(),
       StreamImage::Volume(v).bytes(), "", "File " + set + "DISK2.BIN is invalid."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The loop shares one fixture, so the recorded boxes and both BIN files are cleared before
    // each case.
    platform::headless::Reset();
    for (const char* name : {"DISK2.BIN", "DISK3.BIN"}) {
      platform::Files().DeleteFile(Set(name));
    }
    if (c.disk2) drives_.WriteFile(Set("DISK2.BIN"), *c.disk2);
    if (c.disk3) drives_.WriteFile(Set("DISK3.BIN"), *c.disk3);
    // SetVersion stands for what LocateFirstEntry would have found; an empty one means DISK1.EXE
    // had no stream, and then only volumes with an empty version pass.
    SetVersion = c.set_version;
    ValidateDiskSet();
    const auto boxes = platform::headless::Boxes();
    if (c.box) {
      // Only the first problem is reported: with both files missing, the box names DISK2.BIN
      // alone, and the app is terminated after it.
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, *c.box);
      EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::kOk);
      EXPECT_TRUE(platform::App().terminated());
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_FALSE(platform::App().terminated());
    }
  }
}

TEST_F(ValidateDiskSetTest, AFolderNamedDisk2IsNotTheFile) {
  // A folder at the file's path is reported as not found, not as invalid.
  drives_.MakeDir(Set("DISK2.BIN"));
  drives_.WriteFile(Set("DISK3.BIN"), StreamImage::Volume("").bytes());
  ValidateDiskSet();
  const auto boxes = platform::headless::Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "File C:\\SET\\DISK2.BIN not found.");
}

}  // namespace
}  // namespace diskset
