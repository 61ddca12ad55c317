/*
 * Tests disk-set extraction against images built by StreamImage and written into the fixture's
 * drives. It covers the name rules of WouldLeaveFolder, the order of ShowCopying's hook and pump,
 * and how ExtractArchive writes, dates and passes over entries. ExtractTest's WriteDisk stores an
 * image as disk-set file n in the set folder, and OutFiles lists what landed in the output folder.
 * Later tests cover where a stream ends, failed copies, unreadable headers, the 32-bit position
 * limit and cancelling. CancelRequested outlives each ExtractArchive call, so each looping test
 * that sets it calls ResetState and sets SourceDir again per case.
 */
#include "diskset/extract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "diskset/archive.h"
#include "diskset/copy.h"
#include "diskset/dos_date.h"
#include "diskset/state.h"
#include "diskset/test_support.h"
#include "diskset/writer.h"
#include "platform/files/file_system.h"
#include "platform/testing/fault_file_system.h"
#include "platform/testing/file_date.h"
#include "platform/widgets/ui_headless.h"

namespace diskset {
namespace {

using platform::testing::FileDateOf;
using test::DiskSetTest;
using test::kOutDir;
using test::kSetDir;

// Two distinct in-range dates, packed unchanged, so a test can tell an entry's own date from the
// disk-set file's date.
const std::int32_t kDateA = EncodeDosDate({1998, 2, 3, 4, 5, 6});
const std::int32_t kDateB = EncodeDosDate({2004, 10, 11, 12, 13, 14});

TEST(WouldLeaveFolderTest, PassesOverPathsOutsideTheFolderAndDeviceNames) {
  // A device name counts only as CON, PRN, AUX, NUL, or a four-character COM or LPT with a final
  // digit 1 to 9. So "COM0", "LPT10" and "COMA" pass, and "LPT1 .DAT" is caught once the spaces
  // before the dot are dropped. The NUL case is built with an explicit length of 8, since a plain
  // literal would stop at the NUL.
  static const struct {
    std::string name;
    bool passed_over;
  } kCases[] = {
      {"INSTALL.EXE", false}, {"A.B.C", false},
      {"...", false},         {"..X", false},
      {"X..", false},         {"SUB\\FILE.TXT", false},
      {"..\\EVIL.TXT", true}, {"../EVIL.TXT", true},
      {"..", true},           {"SUB\\..\\..\\X", true},
      {"SUB/..", true},       {"\\ROOT.TXT", true},
      {"/ROOT.TXT", true},    {"C:EVIL.TXT", true},
      {"A:\\X", true},        {std::string("NUL\0.TXT", 8), true},
      {"CON", true},          {"con", true},
      {"Con.Txt", true},      {"PRN", true},
      {"AUX.DAT", true},      {"NUL", true},
      {"COM1", true},         {"com9.log", true},
      {"LPT1", true},         {"lpt9", true},
      {"LPT1 .DAT", true},    {"NUL.", true},
      {"SUB\\CON", true},     {"COM0", false},
      {"LPT10", false},       {"COM", false},
      {"CONX", false},        {"ACON", false},
      {"NULL.TXT", false},    {"CONFIG.SYS", false},
      {"COMA", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(WouldLeaveFolder(c.name), c.passed_over) << "name \"" << c.name << "\"";
  }
}

class ShowCopyingTest : public DiskSetTest {};

TEST_F(ShowCopyingTest, SetsTheStatusLineThenPumps) {
  std::vector<std::string> lines;
  std::vector<int> pumps_seen;
  SetStatusLineHook([&](const std::string& text) {
    lines.push_back(text);
    pumps_seen.push_back(platform::headless::PumpCount());
  });
  ShowCopying("INSTALL.EXE");
  ShowCopying("");
  EXPECT_EQ(lines, (std::vector<std::string>{"Copying INSTALL.EXE", ""}));
  // The hook saw 0 pumps, then 1: each call sets the line before it lets messages run, and pumps
  // exactly once.
  EXPECT_EQ(pumps_seen, (std::vector<int>{0, 1}));
  EXPECT_EQ(platform::headless::PumpCount(), 2);
}

TEST_F(ShowCopyingTest, WithoutAHookOnlyPumps) {
  // With no hook installed the call still pumps once.
  ShowCopying("X");
  EXPECT_EQ(platform::headless::PumpCount(), 1);
}

class ExtractTest : public DiskSetTest {
 protected:
  // The image becomes the disk-set file that ExtractArchive(n) opens, SourceDir plus
  // DiskSetFileName(n), in the set folder.
  void WriteDisk(int n, const StreamImage& image) {
    drives_.WriteFile(Set(DiskSetFileName(n)), image.bytes());
  }
  // Lists the output folder in FindFirst/FindNext order, without "." and "..". Callers sort before
  // comparing more than one name.
  std::vector<std::string> OutFiles() {
    std::vector<std::string> names;
    platform::SearchRec rec;
    platform::FileSystem& fs = platform::Files();
    for (int r = fs.FindFirst(Out("*.*"), platform::kAttrAnyFile, rec); r == 0;
         r = fs.FindNext(rec)) {
      if (rec.name != "." && rec.name != "..") names.push_back(rec.name);
    }
    // FindClose runs even when FindFirst found nothing.
    fs.FindClose(rec);
    return names;
  }
};

// The head entry's data are DISK1.EXE's first bytes; the stream goes on after its header.
TEST_F(ExtractTest, Set1WritesTheHeadEntryFromOffsetZero) {
  // The stub is 3002 bytes, so a head size of 1000 takes only its first 1000. The stream itself
  // starts far past the stub, at the marker offset.
  const std::string stub = "MZ" + std::string(3000, 's');
  InstallerLayout layout;
  layout.marker_offset = 60000;
  layout.head_size = 1000;  // fewer bytes than the stub: the first 1000
  layout.head_date = kDateA;
  WriteDisk(1, StreamImage::Installer(stub, "4.20", layout)
                   .Add("README.TXT", "read me", kDateB)
                   .Add("DATA.BIN", std::string(9000, 'd')));
  std::vector<std::string> lines;
  SetStatusLineHook([&](const std::string& text) { lines.push_back(text); });
  // Cleared first, so the check below shows that ExtractArchive(1) ran the marker scan and read
  // the version again.
  SetVersion = "";
  ExtractArchive(1, kOutDir);
  EXPECT_EQ(ReadOut("INSTALL.EXE"), stub.substr(0, 1000));
  EXPECT_EQ(FileDateOf(Out("INSTALL.EXE")), kDateA);
  EXPECT_EQ(ReadOut("README.TXT"), "read me");
  EXPECT_EQ(FileDateOf(Out("README.TXT")), kDateB);
  EXPECT_EQ(ReadOut("DATA.BIN"), std::string(9000, 'd'));
  EXPECT_EQ(SetVersion, "4.20");
  // Each entry sets its line and clears it again after its copy, in stream order.
  EXPECT_EQ(lines, (std::vector<std::string>{"Copying INSTALL.EXE", "", "Copying README.TXT", "",
                                             "Copying DATA.BIN", ""}));
  EXPECT_FALSE(CancelRequested);
}

// With a head size of 0 the head entry gets all of DISK1.EXE, stream included, and the entries
// after it are still written.
TEST_F(ExtractTest, Set1HeadSizeZeroCopiesTheWholeFile) {
  InstallerLayout layout;
  layout.head_size = 0;
  const StreamImage image = StreamImage::Installer("MZ", "1", layout).Add("A", "a");
  WriteDisk(1, image);
  ExtractArchive(1, kOutDir);
  EXPECT_EQ(ReadOut("INSTALL.EXE"), image.bytes());
  EXPECT_EQ(ReadOut("A"), "a");
}

// The head entry's name climbs out of the folder. It gets no status line and no file, yet the
// stream after it is still extracted.
TEST_F(ExtractTest, Set1PassesOverAHeadEntryThatLeavesTheFolder) {
  InstallerLayout layout;
  layout.head_name = "..\\INSTALL.EXE";
  WriteDisk(1, StreamImage::Installer("MZ", "1", layout).Add("A", "a"));
  std::vector<std::string> lines;
  SetStatusLineHook([&](const std::string& text) { lines.push_back(text); });
  ExtractArchive(1, kOutDir);
  EXPECT_FALSE(drives_.ReadFile("C:\\INSTALL.EXE"));
  EXPECT_EQ(OutFiles(), std::vector<std::string>{"A"});
  EXPECT_EQ(lines, (std::vector<std::string>{"Copying A", ""}));
}

TEST_F(ExtractTest, NothingForAMissingFileOrAnotherNumber) {
  // No disk-set files exist here. Sets 1 to 3 find nothing to open, and 0 and 4 are not set
  // numbers, so nothing is written and nothing counts as a failure.
  for (int n : {0, 1, 2, 3, 4}) ExtractArchive(n, kOutDir);
  EXPECT_TRUE(OutFiles().empty());
  EXPECT_FALSE(CancelRequested);
}

// What each stream makes in the folder, and the extraction's state afterwards.
TEST_F(ExtractTest, StreamsEndWhereTheyShould) {
  const std::string v = "1.0";
  // A volume header alone is 31 bytes. A size larger than what is left copies only the bytes that
  // are there. A piece of 1 to 30 bytes, or a negative size, ends the stream without a file. A
  // name is cut to its 12 stored characters.
  const struct {
    const char* what;
    StreamImage image;
    std::vector<std::pair<std::string, std::string>> files;  // name and content, in order
  } kCases[] = {
      {"a 31-byte DISK2.BIN", StreamImage::Volume(v), {}},
      {"entries in order",
       StreamImage::Volume(v).Add("ONE.TXT", "1").Add("TWO.TXT", std::string(5000, '2')),
       {{"ONE.TXT", "1"}, {"TWO.TXT", std::string(5000, '2')}}},
      {"a zero-size entry, then the next right after its header",
       StreamImage::Volume(v).Add("EMPTY.DAT", "").Add("NEXT.TXT", "next"),
       {{"EMPTY.DAT", ""}, {"NEXT.TXT", "next"}}},
      {"an entry past the end of the file",
       StreamImage::Volume(v)
           .Add("A.TXT", "a")
           .AddHeader(MakeHeader("LONG.DAT", 1000, 0, v))
           .AddBytes("only this"),
       {{"A.TXT", "a"}, {"LONG.DAT", "only this"}}},
      {"\"..\\\" and device names passed over, the entries after them written",
       StreamImage::Volume(v)
           .Add("..\\EVIL.TXT", "evil")
           .Add("GOOD1.TXT", "g1")
           .Add("CON.TXT", "con")
           .Add("nul", "nul")
           .Add("GOOD2.TXT", "g2"),
       {{"GOOD1.TXT", "g1"}, {"GOOD2.TXT", "g2"}}},
      {"a trailing piece of 1 byte",
       StreamImage::Volume(v).Add("A.TXT", "a").AddBytes("\x05"),
       {{"A.TXT", "a"}}},
      {"a trailing piece of 30 bytes",
       StreamImage::Volume(v).Add("A.TXT", "a").AddBytes(std::string(30, '\x05')),
       {{"A.TXT", "a"}}},
      {"a negative size ends the stream",
       StreamImage::Volume(v)
           .Add("A.TXT", "a")
           .AddHeader(MakeHeader("BACK.TXT", -62, 0, v))
           .Add("AFTER.TXT", "never"),
       {{"A.TXT", "a"}}},
      {"a name length above 12: the 12 characters stored",
       StreamImage::Volume(v).Add("ABCDEFGH.TXTXYZ", "long"),
       {{"ABCDEFGH.TXT", "long"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The folder is emptied first because each case checks the exact set of files.
    for (const std::string& name : OutFiles()) platform::Files().DeleteFile(Out(name));
    WriteDisk(2, c.image);
    ExtractArchive(2, kOutDir);
    std::vector<std::string> names;
    for (const auto& [name, content] : c.files) {
      names.push_back(name);
      EXPECT_EQ(ReadOut(name), content) << name;
    }
    std::vector<std::string> found = OutFiles();
    std::sort(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(found, names);
    // Every ending here is a normal one, so none sets CancelRequested.
    EXPECT_FALSE(CancelRequested);
    // The passed-over "..\EVIL.TXT" must never reach the folder above.
    EXPECT_FALSE(drives_.ReadFile("C:\\EVIL.TXT"));
  }
}

// An entry date of 0 takes the disk-set file's date, set to kDateB below; an empty entry keeps its
// own date. Each extracted file also takes the disk-set file's attributes.
TEST_F(ExtractTest, EntryDatesAndTheDiskSetFilesAttributes) {
  WriteDisk(3, StreamImage::Volume("1")
                   .Add("DATED", "d", kDateA)
                   .Add("UNDATED", "u", 0)
                   .Add("EMPTY", "", kDateB));
  platform::FileSystem& fs = platform::Files();
  const int h = fs.OpenReadWrite(Set("DISK3.BIN"));
  ASSERT_GE(h, 0);
  ASSERT_TRUE(fs.SetFileDate(h, kDateB));
  fs.Close(h);
  ASSERT_TRUE(fs.SetAttr(Set("DISK3.BIN"), platform::kAttrReadOnly | platform::kAttrArchive));
  ExtractArchive(3, kOutDir);
  EXPECT_EQ(FileDateOf(Out("DATED")), kDateA);
  EXPECT_EQ(FileDateOf(Out("UNDATED")), kDateB) << "the disk-set file's date";
  EXPECT_EQ(FileDateOf(Out("EMPTY")), kDateB);
  for (const char* name : {"DATED", "UNDATED", "EMPTY"}) {
    EXPECT_EQ(fs.GetAttr(Out(name)), platform::kAttrReadOnly | platform::kAttrArchive) << name;
  }
  // Takes read-only off DISK3.BIN again after the test.
  fs.SetAttr(Set("DISK3.BIN"), platform::kAttrArchive);
}

// A file of the same name is overwritten, and any other file in the folder is left alone.
TEST_F(ExtractTest, ReplacesFilesOfTheSameName) {
  drives_.WriteFile(Out("A.TXT"), "old content");
  drives_.WriteFile(Out("OTHER.TXT"), "stays");
  WriteDisk(2, StreamImage::Volume("1").Add("A.TXT", "new"));
  ExtractArchive(2, kOutDir);
  EXPECT_EQ(ReadOut("A.TXT"), "new");
  EXPECT_EQ(ReadOut("OTHER.TXT"), "stays");
}

// Each bad entry sits between two good ones. The one before it is written, and the failure stops
// the stream before LAST.TXT. The recorded dest is the path the failing entry would have had; for
// an empty name that is the folder itself.
TEST_F(ExtractTest, AFailedCopyStopsTheExtraction) {
  static const struct {
    const char* what;
    std::string name;  // the entry that fails
    std::int32_t date;
    int result;
  } kCases[] = {
      {"a read-only file in the way", "RO.TXT", 0, kCopyCannotCreate},
      {"an entry date of -1", "BADDATE.TXT", -1, kCopyNoDate},
      {"an empty name", "", 0, kCopyCannotCreate},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // CancelRequested set by the case before would otherwise stop this extraction at once.
    ResetState();
    SourceDir = kSetDir;
    // RO.TXT is read-only in the output folder, so an entry of that name cannot be created over
    // it.
    drives_.WriteFile(Out("RO.TXT"), "protected");
    platform::Files().SetAttr(Out("RO.TXT"), platform::kAttrReadOnly);
    WriteDisk(2, StreamImage::Volume("1")
                     .Add("FIRST.TXT", "1")
                     .Add(c.name, "x", c.date)
                     .Add("LAST.TXT", "3"));
    ExtractArchive(2, kOutDir);
    EXPECT_EQ(ReadOut("FIRST.TXT"), "1");
    EXPECT_FALSE(ReadOut("LAST.TXT"));
    EXPECT_TRUE(CancelRequested);
    ASSERT_TRUE(LastCopyFailure());
    EXPECT_EQ(LastCopyFailure()->result, c.result);
    EXPECT_EQ(LastCopyFailure()->dest, Out(c.name));
    // Removed so the next case's check of FIRST.TXT sees a fresh copy.
    platform::Files().DeleteFile(Out("FIRST.TXT"));
  }
}

// A disk-set file that can no longer be opened or read where a header should be is not the
// end of its stream: the entries after it are missing, so the extraction stops as after a
// failed copy, with a failed read of that file on record.
TEST_F(ExtractTest, AHeaderThatCannotBeReadStopsTheExtractionAsAFailure) {
  using platform::testing::FaultFileSystem;
  using platform::testing::Op;
  static const struct {
    const char* what;
    int set;
    Op op;
    int nth;  // the call on the disk-set file that fails
    std::vector<std::string> written;
  } kCases[] = {
      // Set 2: opens for the volume header, FIRST.TXT's header and its copy, then LAST.TXT's.
      {"the next header's file cannot be opened", 2, Op::kOpenRead, 4, {"FIRST.TXT"}},
      {"the next header cannot be read", 2, Op::kRead, 4, {"FIRST.TXT"}},
      // Set 1: opens for the marker scan and the volume header, then the head entry's header.
      {"the head entry's header cannot be read", 1, Op::kOpenRead, 3, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ResetState();
    SourceDir = kSetDir;
    if (c.set == 1) {
      WriteDisk(1, StreamImage::Installer("MZ stub", "1").Add("FIRST.TXT", "1"));
    } else {
      WriteDisk(2, StreamImage::Volume("1").Add("FIRST.TXT", "1").Add("LAST.TXT", "2"));
    }
    const std::string set_file = Set(DiskSetFileName(c.set));
    {
      FaultFileSystem faults;
      // Only the nth call of that kind on the disk-set file fails; calls on any other file go
      // through.
      faults.FailNth(c.op, c.nth, set_file);
      ExtractArchive(c.set, kOutDir);
      // Checked inside the scope, while the faulting file system is still in place: no handle
      // stays open after the failure.
      EXPECT_EQ(faults.OpenHandles(), 0);
    }
    // In set 1 the failing header is the head entry's own, so not even INSTALL.EXE is written.
    EXPECT_EQ(OutFiles(), c.written);
    EXPECT_TRUE(CancelRequested);
    ASSERT_TRUE(LastCopyFailure());
    // An unreadable header is recorded as a read error of the disk-set file, not as a failed copy
    // of an entry.
    EXPECT_EQ(LastCopyFailure()->result, kCopyReadError);
    EXPECT_EQ(LastCopyFailure()->source, set_file);
    for (const std::string& name : c.written) platform::Files().DeleteFile(Out(name));
  }
}

// A sparse DISK2.BIN just over 2 GiB whose entry sizes carry the reading to 2^31 - 1, where a
// header LOOP.DAT of size 0 lies: a 32-bit position cannot go past it, so the stream ends there
// as an unreadable file, and no entry is ever written twice. A small file whose last entry's
// size runs past 2^31 - 1 simply ends.
TEST_F(ExtractTest, AStreamCarriedPast2GiBEndsAsAnUnreadableFileWithoutRepeats) {
  constexpr std::int64_t kLast = std::numeric_limits<std::int32_t>::max();
  const std::string v = "1";
  // A header LOOP.DAT of size 0, 31 bytes, written at 2^31 - 1 in the sparse cases.
  const std::string loop = StreamImage::Raw("").AddHeader(MakeHeader("LOOP.DAT", 0, 0, v)).bytes();
  // Volume header at 0, FIRST.TXT's header at 31 and its byte at 62, the next header at 63.
  constexpr std::int64_t kAfterFirst = 63;
  const struct {
    const char* what;
    std::int32_t skip;  // the size of a passed-over entry ..\SKIP at kAfterFirst
    std::int32_t last;  // the size of LAST.DAT after it, or -1 for none
    // LAST.DAT's header at 2^31 - 32, LOOP.DAT's at 2^31 - 1, and 4096 bytes after it; else a
    // small file, LAST.DAT's header right after ..\SKIP's.
    bool sparse;
    std::vector<std::string> written;
    bool failed;
  } kCases[] = {
      {"the next header at 2^31 - 1",
       static_cast<std::int32_t>(kLast - kAfterFirst - 31),
       -1,
       true,
       {"FIRST.TXT"},
       true},
      {"an entry whose data end past 2^31 - 1",
       static_cast<std::int32_t>(kLast - kAfterFirst - 62),
       100,
       true,
       {"FIRST.TXT", "LAST.DAT"},
       true},
      {"a small file whose last size runs past 2^31 - 1",
       0,
       0x7fffffff,
       false,
       {"FIRST.TXT", "LAST.DAT"},
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ResetState();
    SourceDir = kSetDir;
    for (const std::string& name : OutFiles()) platform::Files().DeleteFile(Out(name));
    StreamImage head = StreamImage::Volume(v)
                           .Add("FIRST.TXT", "1")
                           .AddHeader(MakeHeader("..\\SKIP", c.skip, 0, v));
    const std::string last =
        StreamImage::Raw("").AddHeader(MakeHeader("LAST.DAT", c.last, 0, v)).bytes();
    // In the small file ..\SKIP has size 0, so LAST.DAT's header follows it at once and "tail" is
    // all its data.
    if (!c.sparse) head.AddBytes(last).AddBytes("tail");
    const std::string set_file = Set("DISK2.BIN");
    ASSERT_TRUE(WriteFileBytes(set_file, head.bytes()));
    if (c.sparse) {
      // Written past the end: the host leaves the gap unallocated.
      platform::FileSystem& fs = platform::Files();
      const int handle = fs.OpenReadWrite(set_file);
      ASSERT_GE(handle, 0);
      if (c.last >= 0) {
        // LAST.DAT's 31-byte header ends exactly where LOOP.DAT's begins.
        EXPECT_EQ(fs.Seek(handle, kLast - 31), kLast - 31);
        EXPECT_EQ(fs.Write(handle, last.data(), 31), 31);
      }
      EXPECT_EQ(fs.Seek(handle, kLast), kLast);
      EXPECT_EQ(fs.Write(handle, loop.data(), static_cast<int>(loop.size())), 31);
      // The file goes on 4096 bytes past LOOP.DAT's header, so its size is beyond 2^31 - 1 and the
      // position counts as out of reach, not as the end.
      EXPECT_EQ(fs.Seek(handle, kLast + 31 + 4096), kLast + 31 + 4096);
      EXPECT_EQ(fs.Write(handle, "end", 3), 3);
      ASSERT_TRUE(fs.Close(handle));
    }
    // Counts the copies of each name; a repeat would go on for ever, so the third one cancels.
    std::map<std::string, int> copies;
    SetStatusLineHook([&](const std::string& text) {
      if (text.empty()) return;
      // Strips "Copying " to count per entry name; setting CancelRequested on the third copy stops
      // any repeat from running for ever.
      if (++copies[text.substr(std::string("Copying ").size())] >= 3) CancelRequested = true;
    });
    ExtractArchive(2, kOutDir);
    // The hook holds a reference to `copies`, which ends with this iteration, so it is removed at
    // once.
    SetStatusLineHook(nullptr);
    platform::Files().DeleteFile(set_file);

    for (const auto& [name, count] : copies) EXPECT_EQ(count, 1) << name;
    std::vector<std::string> found = OutFiles();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.written);
    if (c.last > 0) {
      // The sparse LAST.DAT gets its full 100 bytes from past 2^31 - 1; the small one gets only
      // the 4 bytes of "tail".
      EXPECT_EQ(ReadOut("LAST.DAT").value_or("").size(), c.sparse ? 100u : 4u);
    }
    EXPECT_EQ(CancelRequested, c.failed);
    if (c.failed) {
      ASSERT_TRUE(LastCopyFailure());
      EXPECT_EQ(LastCopyFailure()->result, kCopyReadError);
      EXPECT_EQ(LastCopyFailure()->source, set_file);
    } else {
      EXPECT_FALSE(LastCopyFailure());
    }
  }
}

// Cancel while an entry is copied: its file is removed and no further entry starts, in this
// call or any later one, set 1 included.
TEST_F(ExtractTest, CancelDuringACopyStopsEveryLaterEntry) {
  WriteDisk(1, StreamImage::Installer("MZ", "1").Add("ONE.TXT", "1"));
  WriteDisk(2, StreamImage::Volume("1")
                   .Add("SMALL.TXT", "s")
                   .Add("BIG.DAT", std::string(10 * kCopyChunk, 'b'))
                   .Add("AFTER.TXT", "a"));
  WriteDisk(3, StreamImage::Volume("1").Add("THREE.TXT", "3"));
  drives_.WriteFile(Out("INSTALL.EXE"), "an older installer");
  std::string line;
  SetStatusLineHook([&](const std::string& text) { line = text; });
  int big_chunks = 0;
  // Counts the pumps seen while BIG.DAT's line is shown, ShowCopying's own pump included, and
  // cancels on the third.
  platform::headless::SetPumpHook([&] {
    if (line == "Copying BIG.DAT" && ++big_chunks == 3) CancelRequested = true;
  });
  ExtractArchive(2, kOutDir);
  // Exactly 3 shows that the copy stopped at the cancel instead of running on through BIG.DAT's 10
  // chunks.
  EXPECT_EQ(big_chunks, 3);
  EXPECT_EQ(ReadOut("SMALL.TXT"), "s");
  EXPECT_FALSE(ReadOut("BIG.DAT"));
  EXPECT_FALSE(ReadOut("AFTER.TXT"));
  // A cancel removes the partial BIG.DAT but is not recorded as a failed copy.
  EXPECT_FALSE(LastCopyFailure());

  // Taken after the cancel; the later calls must not pump at all, so no ShowCopying runs for any
  // entry.
  const int pumps = platform::headless::PumpCount();
  ExtractArchive(3, kOutDir);
  ExtractArchive(1, kOutDir);
  EXPECT_FALSE(ReadOut("THREE.TXT"));
  EXPECT_FALSE(ReadOut("ONE.TXT"));
  // Set 1 would copy the head entry to INSTALL.EXE; the older file there must stay untouched.
  EXPECT_EQ(ReadOut("INSTALL.EXE"), "an older installer") << "not emptied by a later call";
  EXPECT_EQ(platform::headless::PumpCount(), pumps) << "no copy started";
}

}  // namespace
}  // namespace diskset
