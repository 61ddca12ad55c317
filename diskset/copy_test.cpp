#include "diskset/copy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "diskset/dos_date.h"
#include "diskset/state.h"
#include "diskset/test_support.h"
#include "platform/files/file_system.h"
#include "platform/testing/fault_file_system.h"
#include "platform/testing/file_date.h"
#include "platform/widgets/ui.h"
#include "platform/widgets/ui_headless.h"

namespace diskset {
namespace {

using platform::testing::FileDateOf;
using test::DiskSetTest;
using test::kOutDir;
using test::kSetDir;

// Bytes that tell their offsets apart.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

const std::int32_t kSourceDate = EncodeDosDate({1999, 12, 31, 23, 59, 58});
const std::int32_t kEntryDate = EncodeDosDate({2003, 4, 5, 6, 7, 8});

class CopyFilePartTest : public DiskSetTest {
 protected:
  // Whether a file in the set folder keeps a cleared archive bit.
  bool ArchiveBitKept() {
    platform::FileSystem& fs = platform::Files();
    drives_.WriteFile(Set("PROBE.BIN"), "");
    const bool kept = fs.SetAttr(Set("PROBE.BIN"), 0) && fs.GetAttr(Set("PROBE.BIN")) == 0;
    fs.DeleteFile(Set("PROBE.BIN"));
    return kept;
  }
  // Writes the source file and gives it kSourceDate.
  void MakeSource(const std::string& bytes, const std::string& name = "SRC.BIN") {
    drives_.WriteFile(Set(name), bytes);
    platform::FileSystem& fs = platform::Files();
    const int h = fs.OpenReadWrite(Set(name));
    ASSERT_GE(h, 0);
    ASSERT_TRUE(fs.SetFileDate(h, kSourceDate));
    fs.Close(h);
  }
};

// Offsets, sizes and the chunks they take: one pump per chunk.
TEST_F(CopyFilePartTest, CopiesTheWindowChunkByChunk) {
  static const struct {
    std::size_t source;
    std::int32_t offset, size;
    std::size_t from, length;  // the bytes of the source expected in dest
    int chunks;
  } kCases[] = {
      {10000, 0, 0, 0, 10000, 3},  // 4096, 4096, 1808
      {8192, 0, 0, 0, 8192, 2},    // two full chunks, no third read
      {0, 0, 0, 0, 0, 1},          // one read and one write of nothing
      {120, 100, 50, 100, 20, 1},  // the source ends first
      {120, 120, 10, 0, 0, 1},     // offset at the end
      {120, 500, 0, 0, 0, 1},      // offset past the end
      {10000, 0, 5000, 0, 5000, 2},
      {10000, -5, 4096, 0, 4096, 1},     // a negative offset is the start
      {10000, 1000, -1, 1000, 9000, 3},  // a negative size is the whole source
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << "source " << c.source << ", offset " << c.offset << ", size " << c.size);
    platform::headless::Reset();
    const std::string bytes = Pattern(c.source);
    MakeSource(bytes);
    EXPECT_EQ(CopyFilePart(Set("SRC.BIN"), Out("DEST.BIN"), c.offset, c.size, 0), kCopyOk);
    EXPECT_EQ(ReadOut("DEST.BIN"), bytes.substr(c.from, c.length));
    EXPECT_EQ(platform::headless::PumpCount(), c.chunks);
    EXPECT_FALSE(CancelRequested);
  }
}

TEST_F(CopyFilePartTest, DestGetsTheDateAndTheSourceAttributes) {
  static const struct {
    const char* what;
    std::int32_t date;
    int source_attr;
    std::int32_t expected_date;
    int dest_attr_before = 0;  // of the dest the copy replaces
  } kCases[] = {
      {"date 0: the source's", 0, platform::kAttrArchive, kSourceDate},
      {"an entry's date", kEntryDate, platform::kAttrArchive, kEntryDate},
      {"read-only source", kEntryDate, platform::kAttrReadOnly | platform::kAttrArchive,
       kEntryDate},
      {"hidden source", 0, platform::kAttrHidden | platform::kAttrArchive, kSourceDate},
      {"a source with no bits", 0, 0, kSourceDate, platform::kAttrArchive},
  };
  platform::FileSystem& fs = platform::Files();
  const bool archive_kept = ArchiveBitKept();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs.SetAttr(Set("SRC.BIN"), 0);
    drives_.WriteFile(Out("DEST.BIN"), "before");
    ASSERT_TRUE(fs.SetAttr(Out("DEST.BIN"), c.dest_attr_before));
    MakeSource(Pattern(100));
    ASSERT_TRUE(fs.SetAttr(Set("SRC.BIN"), c.source_attr));
    EXPECT_EQ(CopyFilePart(Set("SRC.BIN"), Out("DEST.BIN"), 0, 0, c.date), kCopyOk);
    EXPECT_EQ(FileDateOf(Out("DEST.BIN")), c.expected_date);
    // Exactly the source's bits as the host holds them: where it keeps no archive bit (Wine
    // reports it on every file), the source with no bits has it, and so has the copy.
    const int source_attr = fs.GetAttr(Set("SRC.BIN"));
    EXPECT_EQ(source_attr & ~platform::kAttrArchive, c.source_attr & ~platform::kAttrArchive);
    if (archive_kept) {
      EXPECT_EQ(source_attr, c.source_attr);
    }
    EXPECT_EQ(fs.GetAttr(Out("DEST.BIN")), source_attr);
  }
}

TEST_F(CopyFilePartTest, ReplacesAnExistingDest) {
  MakeSource("new");
  drives_.WriteFile(Out("DEST.BIN"), "old and longer");
  EXPECT_EQ(CopyFilePart(Set("SRC.BIN"), Out("DEST.BIN"), 0, 0, 0), kCopyOk);
  EXPECT_EQ(ReadOut("DEST.BIN"), "new");
}

// Also where the source cannot be read: the same-file test comes before any failure.
TEST_F(CopyFilePartTest, SameFileChangesNothing) {
  using platform::testing::FaultFileSystem;
  using platform::testing::Op;
  MakeSource("keep me");
  static const struct {
    const char* what;
    std::optional<Op> fault;
  } kFaults[] = {{"readable", std::nullopt},
                 {"cannot be opened", Op::kOpenRead},
                 {"attributes unreadable", Op::kGetAttr},
                 {"size unreadable", Op::kGetFileSize}};
  for (const auto& f : kFaults) {
    for (const std::string& dest : {Set("SRC.BIN"), std::string("c:\\set\\src.bin")}) {
      SCOPED_TRACE(std::string(f.what) + " " + dest);
      {
        FaultFileSystem faults;
        if (f.fault.has_value()) faults.FailAll(*f.fault, Set("SRC.BIN"));
        EXPECT_EQ(CopyFilePart(Set("SRC.BIN"), dest, 0, 0, -1), kCopyOk);
        EXPECT_EQ(faults.OpenHandles(), 0);
      }
      EXPECT_EQ(drives_.ReadFile(Set("SRC.BIN")), "keep me");
      EXPECT_EQ(FileDateOf(Set("SRC.BIN")), kSourceDate);
      EXPECT_FALSE(CancelRequested);
      EXPECT_EQ(platform::headless::PumpCount(), 0);
    }
  }
}

// A source that names no file, also one whose wildcard a folder listing would match.
TEST_F(CopyFilePartTest, MissingSourceTouchesNothing) {
  MakeSource("there");
  drives_.WriteFile(Out("DEST.BIN"), "existing");
  for (const char* name : {"NONE.BIN", "*.BIN", "SRC.BI?"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CopyFilePart(Set(name), Out("DEST.BIN"), 0, 0, 0), kCopyNoSource);
    EXPECT_EQ(ReadOut("DEST.BIN"), "existing");
    EXPECT_FALSE(CancelRequested);
    EXPECT_FALSE(LastCopyFailure());
  }
}

// With a name in two spellings in the source's folder, the attributes are those of the
// spelling asked for, else of the one a look-up by name finds first.
TEST_F(CopyFilePartTest, TakesTheAttributesOfTheSourceAsSpelled) {
  platform::FileSystem& fs = platform::Files();
  MakeSource("upper", "SRC.BIN");
  MakeSource("lower", "src.bin");
  if (drives_.ReadFile(Set("SRC.BIN")) != "upper") {
    GTEST_SKIP() << "the host's names are one whatever their case";
  }
  ASSERT_TRUE(fs.SetAttr(Set("src.bin"), platform::kAttrHidden | platform::kAttrArchive));
  static const struct {
    const char* source;
    const char* bytes;
    int attr;
  } kCases[] = {
      {"SRC.BIN", "upper", platform::kAttrArchive},
      {"src.bin", "lower", platform::kAttrHidden | platform::kAttrArchive},
      {"Src.Bin", "upper", platform::kAttrArchive},  // first in byte order
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    fs.SetAttr(Out("DEST.BIN"), 0);
    EXPECT_EQ(CopyFilePart(Set(c.source), Out("DEST.BIN"), 0, 0, 0), kCopyOk);
    EXPECT_EQ(ReadOut("DEST.BIN"), c.bytes);
    EXPECT_EQ(fs.GetAttr(Out("DEST.BIN")), c.attr);
  }
}

TEST_F(CopyFilePartTest, ReadOnlyDestCannotBeCreated) {
  MakeSource("new");
  drives_.WriteFile(Out("DEST.BIN"), "protected");
  ASSERT_TRUE(platform::Files().SetAttr(Out("DEST.BIN"), platform::kAttrReadOnly));
  EXPECT_EQ(CopyFilePart(Set("SRC.BIN"), Out("DEST.BIN"), 0, 0, 0), kCopyCannotCreate);
  EXPECT_EQ(ReadOut("DEST.BIN"), "protected");
  EXPECT_TRUE(CancelRequested);
  ASSERT_TRUE(LastCopyFailure());
  EXPECT_EQ(LastCopyFailure()->result, kCopyCannotCreate);
  EXPECT_EQ(LastCopyFailure()->source, Set("SRC.BIN"));
  EXPECT_EQ(LastCopyFailure()->dest, Out("DEST.BIN"));
}

TEST_F(CopyFilePartTest, DateMinusOneDeletesDest) {
  MakeSource(Pattern(5000));
  drives_.WriteFile(Out("DEST.BIN"), "existed before");
  EXPECT_EQ(CopyFilePart(Set("SRC.BIN"), Out("DEST.BIN"), 0, 0, -1), kCopyNoDate);
  EXPECT_FALSE(platform::Files().FileExists(Out("DEST.BIN")));
  EXPECT_TRUE(CancelRequested);
  ASSERT_TRUE(LastCopyFailure());
  EXPECT_EQ(LastCopyFailure()->result, kCopyNoDate);
}

// Only the first failure is recorded, and ResetState forgets it.
TEST_F(CopyFilePartTest, RecordsTheFirstFailureOnly) {
  MakeSource("x");
  EXPECT_EQ(CopyFilePart(Set("SRC.BIN"), Out("ONE.BIN"), 0, 0, -1), kCopyNoDate);
  drives_.WriteFile(Out("TWO.BIN"), "ro");
  platform::Files().SetAttr(Out("TWO.BIN"), platform::kAttrReadOnly);
  EXPECT_EQ(CopyFilePart(Set("SRC.BIN"), Out("TWO.BIN"), 0, 0, 0), kCopyCannotCreate);
  ASSERT_TRUE(LastCopyFailure());
  EXPECT_EQ(LastCopyFailure()->dest, Out("ONE.BIN"));
  ResetState();
  EXPECT_FALSE(LastCopyFailure());
  EXPECT_FALSE(CancelRequested);
}

// Cancel clicked while a chunk is pumped: the copy stops after that chunk and removes dest.
TEST_F(CopyFilePartTest, CancelInTheMiddleRemovesDest) {
  MakeSource(Pattern(5 * kCopyChunk));
  drives_.WriteFile(Out("DEST.BIN"), "existed before");
  platform::headless::SetPumpHook([] {
    if (platform::headless::PumpCount() == 2) CancelRequested = true;
  });
  EXPECT_EQ(CopyFilePart(Set("SRC.BIN"), Out("DEST.BIN"), 0, 0, 0), kCopyCancelled);
  EXPECT_EQ(platform::headless::PumpCount(), 2);
  EXPECT_FALSE(platform::Files().FileExists(Out("DEST.BIN")));
  EXPECT_TRUE(CancelRequested);
  EXPECT_FALSE(LastCopyFailure()) << "a Cancel is not a failure";
}

// A Cancel handled after the last chunk still discards the complete copy.
TEST_F(CopyFilePartTest, CancelAfterTheLastChunkDiscardsTheCopy) {
  MakeSource(Pattern(100));
  platform::headless::SetPumpHook([] { CancelRequested = true; });
  EXPECT_EQ(CopyFilePart(Set("SRC.BIN"), Out("DEST.BIN"), 0, 0, 0), kCopyCancelled);
  EXPECT_FALSE(platform::Files().FileExists(Out("DEST.BIN")));
}

TEST_F(CopyFilePartTest, ExactSizeZeroGivesAnEmptyFile) {
  MakeSource(Pattern(300));
  EXPECT_EQ(CopyFileRange(Set("SRC.BIN"), Out("EMPTY"), 100, 0, kEntryDate, SizeRule::kExact),
            kCopyOk);
  EXPECT_EQ(ReadOut("EMPTY"), "");
  EXPECT_EQ(FileDateOf(Out("EMPTY")), kEntryDate);
}

using platform::testing::FaultFileSystem;
using platform::testing::Op;
using platform::testing::Repeat;

// Failures of the file services, each after dest was or was not created.
TEST_F(CopyFilePartTest, FailuresGiveTheirCodesAndCleanUp) {
  const std::string src = kSetDir + std::string("SRC.BIN");
  const std::string dest = kOutDir + std::string("DEST.BIN");
  static const struct {
    const char* what;
    void (*arrange)(FaultFileSystem&, const std::string& src, const std::string& dest);
    int result;
    bool cancel_set;
    bool dest_created;  // whether a create of dest was asked for
  } kCases[] = {
      // Not found: it cannot be opened, and its folder does not list it.
      {"source not found",
       [](FaultFileSystem& f, const std::string& s, const std::string&) {
         f.FailAll(Op::kOpenRead, s);
         f.FailAll(Op::kFindFirst, s);
       },
       kCopyNoSource, false, false},
      {"source's attributes unreadable",
       [](FaultFileSystem& f, const std::string& s, const std::string&) {
         f.FailAll(Op::kGetAttr, s);
       },
       kCopyNoSource, false, false},
      {"source's size unreadable",
       [](FaultFileSystem& f, const std::string& s, const std::string&) {
         f.FailAll(Op::kGetFileSize, s);
       },
       kCopyNoSource, false, false},
      {"source cannot be opened",
       [](FaultFileSystem& f, const std::string& s, const std::string&) {
         f.FailAll(Op::kOpenRead, s);
       },
       kCopyNoSource, true, false},
      {"dest cannot be created",
       [](FaultFileSystem& f, const std::string&, const std::string& d) {
         f.FailAll(Op::kCreate, d);
       },
       kCopyCannotCreate, true, true},
      {"read error in the second chunk",
       [](FaultFileSystem& f, const std::string& s, const std::string&) {
         f.FailNth(Op::kRead, 2, s);
       },
       kCopyReadError, true, true},
      {"disk full in the middle: a short write",
       [](FaultFileSystem& f, const std::string&, const std::string& d) {
         f.ShortWriteNth(2, 100, d);
       },
       kCopyWriteError, true, true},
      {"a failed write",
       [](FaultFileSystem& f, const std::string&, const std::string& d) {
         f.FailNth(Op::kWrite, 3, d, Repeat::kFromThenOn);
       },
       kCopyWriteError, true, true},
      {"the source's date unreadable",
       [](FaultFileSystem& f, const std::string& s, const std::string&) {
         f.FailAll(Op::kGetFileDate, s);
       },
       kCopyNoDate, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ResetState();
    MakeSource(Pattern(3 * kCopyChunk + 10));
    drives_.WriteFile(dest, "existed before");
    FaultFileSystem faults;
    c.arrange(faults, src, dest);
    EXPECT_EQ(CopyFilePart(src, dest, 0, 0, 0), c.result);
    EXPECT_EQ(CancelRequested, c.cancel_set);
    EXPECT_EQ(faults.Calls(Op::kCreate, dest) > 0, c.dest_created);
    // A failure once dest was created leaves no file of that name; before, the old one stays.
    const bool created = c.dest_created && c.result != kCopyCannotCreate;
    EXPECT_EQ(platform::Files().FileExists(dest), !created);
    EXPECT_EQ(faults.OpenHandles(), 0);
    EXPECT_EQ(LastCopyFailure().has_value(), c.cancel_set);
    if (LastCopyFailure()) {
      EXPECT_EQ(LastCopyFailure()->result, c.result);
      EXPECT_EQ(LastCopyFailure()->dest, dest);
    }
  }
}

// One read and one write per chunk, and nothing past the last chunk.
TEST_F(CopyFilePartTest, ReadsAndWritesOncePerChunk) {
  static const struct {
    std::size_t size;
    int chunks;
  } kCases[] = {{10000, 3}, {8192, 2}, {4096, 1}, {0, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.size);
    MakeSource(Pattern(c.size));
    FaultFileSystem faults;
    EXPECT_EQ(CopyFilePart(Set("SRC.BIN"), Out("DEST.BIN"), 0, 0, 0), kCopyOk);
    EXPECT_EQ(faults.Calls(Op::kRead), c.chunks);
    EXPECT_EQ(faults.Calls(Op::kWrite), c.chunks);
    EXPECT_EQ(faults.OpenHandles(), 0);
  }
}

}  // namespace
}  // namespace diskset
