/*
 * Tests the writer: DOS date encoding and decoding, the exact byte layout of an installer image,
 * root entries per name, and PackDiskSet's spread, refusals and overflow report.
 * ExpectFloppiesHold recomputes both floppies of each disk straight from the input, without
 * trusting the spread. The last test writes a packed set to temporary drives, runs the setup's
 * marker scan, start-up check, inspection and extraction on it, and compares every file.
 */
#include "diskset/writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diskset/dos_date.h"
#include "diskset/extract.h"
#include "diskset/inspect.h"
#include "diskset/state.h"
#include "diskset/test_support.h"

namespace diskset {
namespace {

using test::DiskSetTest;
using test::kOutDir;
using test::kSetDir;

TEST(DosDateTest, EncodesAndDecodes) {
  static const struct {
    platform::DosDateFields parts;
    std::uint32_t value;
    platform::DosDateFields decoded;  // seconds to the two-second step; years held to 1980-2107
  } kCases[] = {
      {{1980, 1, 1, 0, 0, 0}, 0x00210000u, {1980, 1, 1, 0, 0, 0}},
      {{2001, 6, 15, 12, 0, 0}, 0x2acf6000u, {2001, 6, 15, 12, 0, 0}},
      {{1999, 12, 31, 23, 59, 59}, 0x279fbf7du, {1999, 12, 31, 23, 59, 58}},
      {{2107, 12, 31, 23, 59, 58}, 0xff9fbf7du, {2107, 12, 31, 23, 59, 58}},
      {{1970, 5, 5, 5, 5, 5}, 0x00210000u, {1980, 1, 1, 0, 0, 0}},
      {{2200, 1, 1, 0, 0, 0}, 0xff9fbf7du, {2107, 12, 31, 23, 59, 58}},
  };
  // Encoding must give the exact value, and decoding must give the stored fields. Odd seconds drop
  // to the even step below (59 becomes 58), and years outside 1980 to 2107 become the first or
  // last moment of that range.
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.parts.year << "-" << c.parts.month << "-" << c.parts.day
                                      << " " << c.parts.second);
    const std::int32_t v = EncodeDosDate(c.parts);
    EXPECT_EQ(static_cast<std::uint32_t>(v), c.value);
    const platform::DosDateFields d = platform::UnpackDosDateTime(v);
    EXPECT_EQ(d.year, c.decoded.year);
    EXPECT_EQ(d.month, c.decoded.month);
    EXPECT_EQ(d.day, c.decoded.day);
    EXPECT_EQ(d.hour, c.decoded.hour);
    EXPECT_EQ(d.minute, c.decoded.minute);
    EXPECT_EQ(d.second, c.decoded.second);
  }
}

TEST(StreamImageTest, InstallerLayout) {
  InstallerLayout layout;
  layout.marker_offset = 60000;
  const StreamImage image = StreamImage::Installer("MZ12345", "2.5", layout).Add("A", "xyz");
  const std::string& b = image.bytes();
  // The size adds up as the stub padded to 60000, 9 marker bytes, three 31-byte headers (volume,
  // INSTALL.EXE, A) and A's 3 bytes. The head header says 7, yet no stub bytes follow it.
  ASSERT_EQ(b.size(), 60000u + 9 + 31 + 31 + 31 + 3);
  EXPECT_EQ(b.substr(0, 7), "MZ12345");
  EXPECT_EQ(b.substr(7, 60000 - 7), std::string(60000 - 7, '\0'));
  EXPECT_EQ(b.substr(60000, 9), "tnavirbaT");
  auto header_at = [&b](std::size_t at) {
    ArchiveHeader h;
    for (int i = 0; i < kHeaderLength; ++i) h.bytes[i] = static_cast<std::uint8_t>(b[at + i]);
    return h;
  };
  // The headers stand at 60009, 60040 and 60071, each 31 bytes after the one before, and A's data
  // starts at 60102.
  EXPECT_EQ(header_at(60009).version(), "2.5");
  EXPECT_EQ(header_at(60040).name(), "INSTALL.EXE");
  EXPECT_EQ(header_at(60040).size(), 7);
  EXPECT_EQ(header_at(60071).name(), "A");
  EXPECT_EQ(header_at(60071).size(), 3);
  EXPECT_EQ(b.substr(60102), "xyz");
}

TEST(FloppyTest, RootEntriesPerName) {
  static const struct {
    const char* name;
    int entries;
  } kCases[] = {
      {"INSTALL.EXE", 1},    {"DISK1", 1},  {"A", 1},       {"A_B-C~1.$$$", 1}, {"readme.txt", 2},
      {"ABCDEFGHI", 2},      {"A.ABCD", 2}, {"A B.TXT", 2}, {"A.B.C", 2},       {"ABCDEFGH.", 2},
      {"ABCDEFGHIJKLMN", 3},
  };
  // "A.B.C" fails on its second dot, "ABCDEFGH." on its trailing dot and "A B.TXT" on the space.
  // Each long name takes 1 plus its length divided by 13, rounded up.
  for (const auto& c : kCases) {
    EXPECT_EQ(RootEntriesForName(c.name), c.entries) << c.name;
  }
}

// Names like F0.DAT are valid 8.3 names, so each takes one root entry. The data letters and the
// days cycle, so neighbouring entries differ.
std::vector<PackFile> Files(int count, std::size_t size, const char* prefix = "F") {
  std::vector<PackFile> files;
  for (int i = 0; i < count; ++i) {
    files.push_back({prefix + std::to_string(i) + ".DAT",
                     std::string(size, static_cast<char>('a' + i % 26)),
                     EncodeDosDate({2000, 1, 1 + i % 28, 0, 0, 0})});
  }
  return files;
}

// Every floppy of a packed set holds both its disk-set file and what is unpacked from it.
void ExpectFloppiesHold(const PackInput& input, const PackResult& packed) {
  // next walks the input on the premise that each disk holds the next run of files. Ending at the
  // file count shows that every file was placed exactly once.
  int next = 0;
  for (int d = 0; d < 3; ++d) {
    FloppyUse update;
    // "DISK2.BIN" stands for any disk-set file, since all three names take one root entry.
    update.Add("DISK2.BIN", static_cast<std::int64_t>(packed.disks[d].size()));
    EXPECT_TRUE(update.Fits()) << "update floppy " << d + 1;
    FloppyUse full;
    full.Add("DISK1", 4);
    if (d == 0) full.Add("INSTALL.EXE", static_cast<std::int64_t>(input.stub.size()));
    for (int k = 0; k < packed.entry_counts[d]; ++k, ++next) {
      full.Add(input.files[next].name, static_cast<std::int64_t>(input.files[next].data.size()));
    }
    EXPECT_TRUE(full.Fits()) << "full floppy " << d + 1;
  }
  EXPECT_EQ(next, static_cast<int>(input.files.size()));
}

TEST(PackDiskSetTest, SpreadsFilesInOrderOverTheFloppies) {
  static const struct {
    const char* what;
    int count;
    std::size_t size;
    std::array<int, 3> per_disk;
  } kCases[] = {
      {"everything on the first", 3, 1000, {3, 0, 0}},
      // 800 clusters each: three to a floppy.
      {"by data", 9, 400 * 1024, {3, 3, 3}},
      // 224 root entries, one of them the marker file and one INSTALL.EXE on disk 1.
      {"by root entries", 600, 10, {222, 223, 155}},
  };
  // By data, three 800-cluster files plus the marker file take 2401 of 2847 clusters, while a
  // fourth would need 3201. By root entries, the 600 files give 222, then 223, and the remaining
  // 155.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    PackInput input;
    input.version = "7.01";
    // A 50000-byte stub is shorter than kFirstScanOffset, so the marker goes at kFirstScanOffset.
    input.stub = std::string(50000, 'M');
    input.files = Files(c.count, c.size);
    const PackResult packed = PackDiskSet(input);
    ASSERT_TRUE(packed.ok) << packed.error;
    EXPECT_EQ(packed.entry_counts, c.per_disk);
    ExpectFloppiesHold(input, packed);
  }
}

TEST(PackDiskSetTest, RefusesWhatCannotBePacked) {
  const std::string marker(kArchiveMarker);
  static const struct {
    const char* what;
    std::string version;
    std::string stub;
    std::vector<PackFile> files;
    std::string error_part;
  } kCases[] = {
      {"version of 9", "123456789", "MZ", {}, "longer than 8"},
      {"stub past the last marker offset",
       "1",
       std::string(kLastMarkerOffset + 1, 'M'),
       {},
       "marker would stand"},
      {"stub holding the marker",
       "1",
       std::string(59000, 'M') + marker + "MZ",
       {},
       "holds the marker"},
      {"name too long", "1", "MZ", {{"ABCDEFGHI.TXTX", "x"}}, "longer than 12"},
      {"empty name", "1", "MZ", {{"", "x"}}, "empty"},
      {"parent folder", "1", "MZ", {{"..\\X", "x"}}, "pass it over"},
      {"device name", "1", "MZ", {{"aux.txt", "x"}}, "pass it over"},
      {"a path", "1", "MZ", {{"SUB\\X", "x"}}, "pass it over"},
      {"the installer's name", "1", "MZ", {{"install.exe", "x"}}, "the setup writes"},
      {"a marker file's name", "1", "MZ", {{"DISK2", "x"}}, "the setup writes"},
      {"twice", "1", "MZ", {{"A.TXT", "x"}, {"a.txt", "y"}}, "twice"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    PackInput input;
    input.version = c.version;
    input.stub = c.stub;
    input.files = c.files;
    const PackResult packed = PackDiskSet(input);
    EXPECT_FALSE(packed.ok);
    EXPECT_NE(packed.error.find(c.error_part), std::string::npos) << packed.error;
    // A refusal builds nothing, so even disks[0] stays empty.
    EXPECT_TRUE(packed.disks[0].empty());
  }
}

TEST(PackDiskSetTest, NamesHowMuchIsOver) {
  PackInput input;
  input.version = "1";
  input.stub = "MZ";
  // 650 KiB is 1300 clusters: two files plus the marker file take 2601 of 2847, and a third would
  // need 3901. Six files therefore fill three floppies, and F6.DAT is over by its 31-byte header
  // plus 665600 bytes.
  input.files = Files(7, 650 * 1024);  // two to a floppy: the seventh is over
  PackResult packed = PackDiskSet(input);
  EXPECT_FALSE(packed.ok);
  EXPECT_EQ(packed.over_bytes, 31 + 650 * 1024);
  EXPECT_NE(packed.error.find("1 of 7 files"), std::string::npos) << packed.error;
  EXPECT_NE(packed.error.find("\"F6.DAT\""), std::string::npos) << packed.error;

  // A 1536000-byte file pushes past all three disks, so over_bytes counts it whole.
  input.files = Files(1, 1500 * 1024);  // larger than any floppy
  packed = PackDiskSet(input);
  EXPECT_FALSE(packed.ok);
  EXPECT_EQ(packed.over_bytes, 31 + 1500 * 1024);
}

class PackRoundTripTest : public DiskSetTest {};

// What pack writes, the setup reads back: the start-up checks pass and every file comes out.
TEST_F(PackRoundTripTest, ExtractsWhatWasPacked) {
  PackInput input;
  input.version = "5.0";
  // A 70002-byte stub puts the marker at 70002 and takes 137 clusters. Disk 1 then holds two
  // 1000-cluster files, disk 2 two, and disk 3 the fifth and EMPTY.TXT.
  input.stub = "MZ" + std::string(70000, 'm');  // longer than 58000: the marker follows it
  input.stub_date = EncodeDosDate({1997, 7, 7, 7, 7, 8});
  input.files = Files(5, 500 * 1024);
  // An empty entry checks that a zero-length file comes out too.
  input.files.push_back({"EMPTY.TXT", "", EncodeDosDate({2002, 2, 2, 2, 2, 2})});
  const PackResult packed = PackDiskSet(input);
  ASSERT_TRUE(packed.ok) << packed.error;
  // packed.disks is 0-based, while DiskSetFileName is 1-based.
  for (int n = 1; n <= 3; ++n) drives_.WriteFile(Set(DiskSetFileName(n)), packed.disks[n - 1]);

  // LocateFirstEntry sets SetVersion from DISK1.EXE's volume header, so it runs before
  // ValidateDiskSet.
  ASSERT_TRUE(LocateFirstEntry());
  EXPECT_EQ(SetVersion, "5.0");
  ValidateDiskSet();
  EXPECT_TRUE(InspectDiskSet(kSetDir).faults.empty());
  for (int n = 1; n <= 3; ++n) ExtractArchive(n, kOutDir);
  EXPECT_FALSE(CancelRequested);
  // INSTALL.EXE must come out equal to the stub, although no stub bytes follow its header in the
  // stream.
  EXPECT_EQ(ReadOut("INSTALL.EXE"), input.stub);
  for (const PackFile& f : input.files) EXPECT_EQ(ReadOut(f.name), f.data) << f.name;
}

}  // namespace
}  // namespace diskset
