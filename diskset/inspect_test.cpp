/*
 * Tests the inspection on disk sets built with StreamImage in the temporary set folder. One test
 * checks the offsets given for a DISK1.EXE whose marker is placed at 60000. The other runs a table
 * of sets, each with its expected faults, and checks that InspectDiskSet reports exactly those
 * fault lines in order.
 */
#include "diskset/inspect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diskset/state.h"
#include "diskset/test_support.h"
#include "diskset/writer.h"

namespace diskset {
namespace {

using test::DiskSetTest;
using test::kOutDir;
using test::kSetDir;

class InspectTest : public DiskSetTest {};

TEST_F(InspectTest, ListsEntriesWithTheirOffsets) {
  InstallerLayout layout;
  layout.marker_offset = 60000;
  drives_.WriteFile(Set("DISK1.EXE"),
                    StreamImage::Installer("MZ", "1", layout).Add("A.TXT", "abc").bytes());
  const InspectedFile f = InspectDiskSetFile(kSetDir, 1);
  EXPECT_TRUE(f.faults.empty());
  EXPECT_EQ(f.marker_offset, 60000);
  ASSERT_EQ(f.entries.size(), 2u);
  EXPECT_TRUE(f.entries[0].head);
  EXPECT_EQ(f.entries[0].name, "INSTALL.EXE");
  EXPECT_EQ(f.entries[0].data_offset, 0);
  // 60000 plus 40: the marker's bytes and the 31-byte volume header.
  EXPECT_EQ(f.entries[0].header_offset, 60040);
  EXPECT_EQ(f.entries[1].name, "A.TXT");
  // The head's data lie at the file's start, so A.TXT's header follows the head header directly:
  // 60040 + 31.
  EXPECT_EQ(f.entries[1].header_offset, 60071);
  // 60071 + 31: A.TXT's data follow its own header.
  EXPECT_EQ(f.entries[1].data_offset, 60102);
}

// Each fault of a set is named, with the file it is in.
TEST_F(InspectTest, NamesEachFault) {
  const std::string v = "1";
  // Offsets in the expected parts follow from the images. Entries of DISK2.BIN or DISK3.BIN start
  // at 31, after the volume header. The default installer's entry after the head sits at 58071,
  // and Truncate(58040) cuts the file where the head header would start.
  const struct {
    const char* what;
    std::optional<StreamImage> disk1, disk2, disk3;
    std::vector<std::string> fault_parts;  // one part of each fault line, in order
  } kCases[] = {
      {"sound",
       StreamImage::Installer("MZ", v).Add("A", "a"),
       StreamImage::Volume(v),
       StreamImage::Volume(v).Add("B", "b"),
       {}},
      {"missing file",
       StreamImage::Installer("MZ", v),
       StreamImage::Volume(v),
       std::nullopt,
       {"DISK3.BIN: missing"}},
      {"no marker",
       StreamImage::Raw("MZ"),
       StreamImage::Volume(v),
       StreamImage::Volume(v),
       {"DISK1.EXE: no marker"}},
      {"version mismatch",
       StreamImage::Installer("MZ", v),
       StreamImage::Volume("2"),
       StreamImage::Volume(v),
       {"DISK2.BIN: version \"2\""}},
      {"running past the end",
       StreamImage::Installer("MZ", v),
       StreamImage::Volume(v),
       StreamImage::Volume(v).AddHeader(MakeHeader("LONG", 100, 0, v)).AddBytes("abc"),
       {"\"LONG\" at offset 31: runs past the end of the file (size 100, 3 bytes there)"}},
      {"trailing piece",
       StreamImage::Installer("MZ", v),
       StreamImage::Volume(v).AddBytes("xy"),
       StreamImage::Volume(v),
       {"DISK2.BIN: a trailing piece of 2 bytes at offset 31"}},
      {"passed-over names",
       StreamImage::Installer("MZ", v).Add("..\\X", "x"),
       StreamImage::Volume(v).Add("PRN", "p"),
       StreamImage::Volume(v),
       {"\"..\\X\" at offset 58071: the name leaves", "\"PRN\" at offset 31: the name leaves"}},
      {"negative size",
       StreamImage::Installer("MZ", v),
       StreamImage::Volume(v),
       StreamImage::Volume(v).AddHeader(MakeHeader("NEG", -5, 0, v)).Add("LATER", "l"),
       {"negative size -5, the stream ends there"}},
      {"no head entry",
       StreamImage::Installer("MZ", v).Truncate(58040),
       StreamImage::Volume(v),
       StreamImage::Volume(v),
       {"DISK1.EXE: no head entry"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::optional<StreamImage>* images[] = {&c.disk1, &c.disk2, &c.disk3};
    for (int n = 1; n <= 3; ++n) {
      // Every file is deleted before each case, so a file left from the previous case cannot hide
      // a "missing" fault.
      platform::Files().DeleteFile(Set(DiskSetFileName(n)));
      if (*images[n - 1]) drives_.WriteFile(Set(DiskSetFileName(n)), (*images[n - 1])->bytes());
    }
    const InspectedSet set = InspectDiskSet(kSetDir);
    // Checking the count first fails a case on an extra or lost fault, even when every listed part
    // matches.
    ASSERT_EQ(set.faults.size(), c.fault_parts.size()) << ::testing::PrintToString(set.faults);
    for (std::size_t i = 0; i < c.fault_parts.size(); ++i) {
      // Each expected part need only appear somewhere in its line, matched by position.
      EXPECT_NE(set.faults[i].find(c.fault_parts[i]), std::string::npos) << set.faults[i];
    }
  }
}

}  // namespace
}  // namespace diskset
