#include "config/scoring_config.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"
#include "platform/testing/fault_file_system.h"
#include "platform/testing/temp_drives.h"

namespace config {
namespace {

using Record = ScoringConfigRecord::Bytes;

// Expected records are built here from the documented offsets as literals, not from the
// layout constants, so that a wrong constant shows.
void PutText(Record& r, int offset, std::string_view text) {
  r[offset] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) r[offset + 1 + i] = text[i];
}

void PutChars(Record& r, int offset, std::string_view chars) {
  for (std::size_t i = 0; i < chars.size(); ++i) r[offset + i] = chars[i];
}

void ZeroRange(Record& r, int offset, int width) {
  for (int i = 0; i < width; ++i) r[offset + i] = 0;
}

void ClearRanges(Record& r) {
  ZeroRange(r, 84, 23);
  ZeroRange(r, 108, 9);
  ZeroRange(r, 159, 6);
  ZeroRange(r, 340, 10);
  ZeroRange(r, 180, 1);
}

void PutPlainDefaults(Record& r) {
  r[83] = 20;
  r[165] = 2;
  r[166] = 1;
  PutChars(r, 175, "WWWWW");
  PutChars(r, 182, "Generic Narrow      ");
  r[322] = 80;
  r[323] = 0;
}

constexpr std::string_view kDb = "\\TABRIVAN\\DBASE\\";
constexpr std::string_view kGame = "\\TABRIVAN\\GAMEFILE\\";
constexpr std::string_view kPlayer = "\\TABRIVAN\\PLAYER\\";
constexpr std::string_view kTourn = "\\TABRIVAN\\TOURNDB\\";

// The folders a test file holds.
constexpr std::string_view kFileDb = "\\FILE\\DB\\";
constexpr std::string_view kFileGame = "\\FILE\\GAMES\\";
constexpr std::string_view kFilePlayer = "\\FILE\\PLAYERS\\";
constexpr std::string_view kFileTourn = "\\FILE\\TOURNAMENTS\\";
constexpr std::string_view kFileStale = "\\STALE\\";
constexpr std::string_view kFileSecond = "\\FILE\\SECOND\\";

// A 600-byte file image: every byte non-zero (the cleared ranges and the bytes at 82, 107
// and 117 included), with folders of its own, UseTournamentFolder 0 and a stale
// SelectedDatabaseFolder.
std::string FileImage() {
  std::string image(600, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(0x80 | (i % 0x7D));
  Record r{};
  for (int i = 0; i < kRecordSize; ++i) r[i] = static_cast<std::uint8_t>(image[i]);
  PutText(r, 0, kFileDb);
  PutText(r, 41, kFileGame);
  PutText(r, 118, kFilePlayer);
  r[181] = 0;
  PutText(r, 352, kFileTourn);
  PutText(r, 393, kFileStale);
  PutText(r, 481, kFileSecond);
  for (int i = 0; i < kRecordSize; ++i) image[i] = static_cast<char>(r[i]);
  return image;
}

// The first `count` bytes of `image` over zeros.
Record Prefix(std::string_view image, std::size_t count) {
  Record r{};
  for (std::size_t i = 0; i < count && i < r.size(); ++i)
    r[i] = static_cast<std::uint8_t>(image[i]);
  return r;
}

std::string Hex(const Record& r) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (i % 16 == 0) text += (i == 0 ? "" : "\n");
    text += kDigits[r[i] >> 4];
    text += kDigits[r[i] & 15];
    text += ' ';
  }
  return text;
}

// Reports the first differing byte, then both records in hex.
void ExpectRecord(const Record& expected, const Record& actual) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] != actual[i]) {
      ADD_FAILURE() << "first difference at byte " << i << ": expected " << int{expected[i]}
                    << ", got " << int{actual[i]} << "\nexpected:\n"
                    << Hex(expected) << "\nactual:\n"
                    << Hex(actual);
      return;
    }
  }
}

class ScoringConfigTest : public ::testing::Test {
 protected:
  // C:\ is the current folder.
  platform::testing::TempDrives drives_{"c"};

  void WriteConfig(std::string_view bytes) { drives_.WriteFile("C:\\CS.CFG", bytes); }

  Record Load() {
    ScoringConfigRecord record;
    record.bytes().fill(0xEE);  // the loader starts from zeros whatever the record held
    const LoadResult result = LoadScoringConfig(record);
    EXPECT_TRUE(result.ok()) << LoadErrorText(result);
    return record.bytes();
  }
};

// No file at all: every default, the derived folders, every other byte 0.
Record MissingFileRecord() {
  Record r{};
  PutText(r, 0, kDb);
  PutText(r, 41, kGame);
  PutText(r, 118, kPlayer);
  PutPlainDefaults(r);
  PutText(r, 352, kTourn);
  PutText(r, 393, kDb);
  PutText(r, 481, kPlayer);
  return r;
}

TEST_F(ScoringConfigTest, FileSizeDecidesTheDefaults) {
  struct Case {
    int size;  // -1: no file
    bool plain_defaults;
    std::string_view db, game, player, tourn, selected, second;
  };
  static const Case kCases[] = {
      {-1, true, kDb, kGame, kPlayer, kTourn, kDb, kPlayer},
      // Group A and B overwrite what the file held; SecondPlayerFolder (481) is not reached.
      {300, true, kDb, kGame, kPlayer, kTourn, kDb, kPlayer},
      {350, true, kDb, kGame, kPlayer, kTourn, kDb, kPlayer},
      // Group B only: the file's folders stay; SecondPlayerFolder (481) is read from 482 on.
      {351, false, kFileDb, kFileGame, kFilePlayer, kTourn, kFileDb, kFilePlayer},
      {511, false, kFileDb, kFileGame, kFilePlayer, kTourn, kFileDb, kFileSecond},
      // No defaults.
      {512, false, kFileDb, kFileGame, kFilePlayer, kFileTourn, kFileDb, kFileSecond},
      {522, false, kFileDb, kFileGame, kFilePlayer, kFileTourn, kFileDb, kFileSecond},
      {600, false, kFileDb, kFileGame, kFilePlayer, kFileTourn, kFileDb, kFileSecond},
  };
  const std::string image = FileImage();
  for (const Case& c : kCases) {
    SCOPED_TRACE("file size " + std::to_string(c.size));
    platform::Files().DeleteFile("C:\\CS.CFG");
    std::string file;
    if (c.size >= 0) {
      file = image.substr(0, c.size);
      WriteConfig(file);
    }

    Record expected = Prefix(image, c.size < 0 ? 0 : c.size);
    PutText(expected, 0, c.db);
    PutText(expected, 41, c.game);
    PutText(expected, 118, c.player);
    if (c.plain_defaults) PutPlainDefaults(expected);
    PutText(expected, 352, c.tourn);
    ClearRanges(expected);
    PutText(expected, 393, c.selected);
    PutText(expected, 481, c.second);

    ExpectRecord(expected, Load());
    if (c.size >= 0) {
      EXPECT_EQ(drives_.ReadFile("C:\\CS.CFG"), file) << "the file must not be written";
    }
  }
}

TEST_F(ScoringConfigTest, ClearedRangesZeroedAndNeighboursKept) {
  const std::string image = FileImage();
  WriteConfig(image.substr(0, kRecordSize));
  const Record loaded = Load();
  for (int offset : {84, 106, 108, 116, 159, 164, 180, 340, 349}) {
    EXPECT_EQ(loaded[offset], 0) << "byte " << offset;
  }
  for (int offset : {82, 83, 107, 117, 158, 165, 179, 339, 350}) {
    EXPECT_EQ(loaded[offset], static_cast<std::uint8_t>(image[offset])) << "byte " << offset;
  }
}

TEST_F(ScoringConfigTest, UseTournamentFolderChoosesTheSelectedFolder) {
  static const struct {
    std::uint8_t flag;
    std::string_view selected;
  } kCases[] = {{0, kFileDb}, {1, kFileTourn}, {0xFF, kFileTourn}};
  const std::string image = FileImage();
  for (const auto& c : kCases) {
    SCOPED_TRACE("UseTournamentFolder " + std::to_string(c.flag));
    std::string file = image.substr(0, kRecordSize);
    file[181] = static_cast<char>(c.flag);
    WriteConfig(file);

    Record expected = Prefix(file, kRecordSize);
    ClearRanges(expected);
    PutText(expected, 393, c.selected);
    ExpectRecord(expected, Load());
  }
}

TEST_F(ScoringConfigTest, EmptyPlayerFolderGetsItsDefault) {
  static const struct {
    std::string_view second_in_file;
    std::string_view second;
  } kCases[] = {{"", kPlayer}, {kFileSecond, kFileSecond}};
  const std::string image = FileImage();
  for (const auto& c : kCases) {
    SCOPED_TRACE("SecondPlayerFolder in the file: \"" + std::string(c.second_in_file) + "\"");
    Record file = Prefix(image, kRecordSize);
    PutText(file, 118, "");
    PutText(file, 481, c.second_in_file);
    WriteConfig(std::string(file.begin(), file.end()));

    Record expected = file;
    ClearRanges(expected);
    PutText(expected, 393, kFileDb);
    PutText(expected, 118, kPlayer);
    PutText(expected, 481, c.second);
    ExpectRecord(expected, Load());
  }
}

// A length byte above 40 gives 40 characters in a copy; the source keeps its length byte.
TEST_F(ScoringConfigTest, LongTextsAreCopiedAsFortyCharacters) {
  static const struct {
    const char* what;
    int source;  // offset of the long text
    std::uint8_t length;
    std::uint8_t use_tournament;
    int destination;  // the derived folder
  } kCases[] = {
      {"DatabaseFolder of 60", 0, 60, 0, 393},
      {"TournamentFolder of 200", 352, 200, 1, 393},
      {"PlayerFolder of 255", 118, 255, 0, 481},
  };
  const std::string forty(40, 'L');
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Record file = Prefix(FileImage(), kRecordSize);
    PutText(file, c.source, forty);
    file[c.source] = c.length;
    file[181] = c.use_tournament;
    if (c.destination == 481) PutText(file, 481, "");
    WriteConfig(std::string(file.begin(), file.end()));

    Record expected = file;
    ClearRanges(expected);
    PutText(expected, 393, c.use_tournament == 0 ? kFileDb : kFileTourn);
    PutText(expected, c.destination, forty);

    ScoringConfigRecord record;
    ASSERT_TRUE(LoadScoringConfig(record).ok());
    ExpectRecord(expected, record.bytes());
    // Reading the long text itself stops at its field's end too.
    EXPECT_EQ(record.ShortText(Field{c.source, kShortTextWidth}), forty);
  }
}

// A read-only file, and a folder of that name, cannot be opened for reading and writing:
// the load goes on as without a file.
TEST_F(ScoringConfigTest, UnopenableFileCountsAsMissing) {
  const std::string image = FileImage();
  WriteConfig(image.substr(0, kRecordSize));
  ASSERT_TRUE(platform::Files().SetAttr("C:\\CS.CFG", platform::kAttrReadOnly));
  ExpectRecord(MissingFileRecord(), Load());
  EXPECT_EQ(drives_.ReadFile("C:\\CS.CFG"), image.substr(0, kRecordSize));

  ASSERT_TRUE(platform::Files().SetAttr("C:\\CS.CFG", 0));
  ASSERT_TRUE(platform::Files().DeleteFile("C:\\CS.CFG"));
  drives_.MakeDir("C:\\CS.CFG");
  ExpectRecord(MissingFileRecord(), Load());
}

// The file is looked for in the current folder, not in the program's or a drive's root.
TEST_F(ScoringConfigTest, ReadsFromTheCurrentFolder) {
  drives_.WriteFile("C:\\SUITE\\CS.CFG", FileImage().substr(0, kRecordSize));
  ExpectRecord(MissingFileRecord(), Load());
  ASSERT_TRUE(platform::Files().SetCurrentDir("C:\\SUITE"));
  EXPECT_EQ(Load()[0], kFileDb.size());
}

// A read or close failure after the open is returned with the file's full path, and the
// file is closed; the caller ends the program. Nothing is written to the file.
TEST_F(ScoringConfigTest, ReadOrCloseFailureIsReported) {
  using platform::testing::FaultFileSystem;
  using platform::testing::Op;
  static const struct {
    const char* what;
    Op op;
    LoadStatus status;
  } kCases[] = {{"read fails", Op::kRead, LoadStatus::kReadFailed},
                {"close fails", Op::kClose, LoadStatus::kCloseFailed}};
  const std::string file = FileImage().substr(0, kRecordSize);
  drives_.WriteFile("C:\\SUITE\\CS.CFG", file);
  ASSERT_TRUE(platform::Files().SetCurrentDir("C:\\SUITE"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    FaultFileSystem faults;
    faults.FailAll(c.op, "C:\\SUITE\\CS.CFG");
    ScoringConfigRecord record;
    const LoadResult result = LoadScoringConfig(record);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.file, "C:\\SUITE\\CS.CFG");
    EXPECT_EQ(LoadErrorText(result), "Cannot read C:\\SUITE\\CS.CFG.");
    EXPECT_EQ(faults.OpenHandles(), 0);
    EXPECT_EQ(faults.Calls(Op::kWrite), 0);
  }
  EXPECT_EQ(drives_.ReadFile("C:\\SUITE\\CS.CFG"), file);
}

TEST_F(ScoringConfigTest, LoadsTheGlobalRecord) {
  ScoringConfig.bytes().fill(0xEE);
  ASSERT_TRUE(LoadScoringConfig().ok());
  ExpectRecord(MissingFileRecord(), ScoringConfig.bytes());
  EXPECT_EQ(ScoringConfig.DatabaseFolder(), kDb);
  EXPECT_EQ(ScoringConfig.Chars(kChars182), "Generic Narrow      ");
  EXPECT_EQ(ScoringConfig.Word(kWord322), 80);
}

}  // namespace
}  // namespace config
