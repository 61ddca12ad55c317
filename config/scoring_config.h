// The scoring suite's configuration record and its loader.
//
// CS.CFG holds one record of 522 bytes: folders of the suite's databases, game files and
// player files, and settings the setup program carries without interpreting them. The
// record is kept as the bytes of the file, laid end to end with no gaps; fields are reached
// through the layout below. Integers are little-endian. A short text is a length byte
// followed by up to 40 one-byte characters in a 41-byte field; the bytes after the text are
// not part of it.
//
// The loader reads the file once, at start-up, into the global ScoringConfig; it completes a
// missing or short file with defaults, clears some ranges and derives two folders. It never
// writes the file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace config {

// One field of the record: where it starts and how many bytes it takes.
struct Field {
  int offset;
  int width;
  constexpr int end() const { return offset + width; }
};

inline constexpr int kRecordSize = 522;
inline constexpr int kShortTextWidth = 41;  // length byte and up to 40 characters
inline constexpr int kShortTextMaxLength = kShortTextWidth - 1;

// The layout. Fields named by their offset only are carried without interpretation: they are
// kept as read ("Kept"), cleared at every load ("Cleared") or defaulted when the file is short.
inline constexpr Field kDatabaseFolder{0, kShortTextWidth};
inline constexpr Field kGameFileFolder{41, kShortTextWidth};
inline constexpr Field kKept82{82, 1};
inline constexpr Field kByte83{83, 1};
inline constexpr Field kCleared84{84, 23};
inline constexpr Field kKept107{107, 1};
inline constexpr Field kCleared108{108, 9};
inline constexpr Field kKept117{117, 1};
inline constexpr Field kPlayerFolder{118, kShortTextWidth};
inline constexpr Field kCleared159{159, 6};
inline constexpr Field kByte165{165, 1};
inline constexpr Field kByte166{166, 1};
inline constexpr Field kKept167{167, 8};
inline constexpr Field kChars175{175, 5};
inline constexpr Field kCleared180{180, 1};
inline constexpr Field kUseTournamentFolder{181, 1};
inline constexpr Field kChars182{182, 20};  // characters without a length byte
inline constexpr Field kKept202{202, 120};
inline constexpr Field kWord322{322, 2};  // 16-bit integer
inline constexpr Field kKept324{324, 16};
inline constexpr Field kCleared340{340, 10};
inline constexpr Field kKept350{350, 2};
inline constexpr Field kTournamentFolder{352, kShortTextWidth};
inline constexpr Field kSelectedDatabaseFolder{393, kShortTextWidth};
inline constexpr Field kKept434{434, 47};
inline constexpr Field kSecondPlayerFolder{481, kShortTextWidth};

// Every field in file order; used to check that the layout covers the record without gaps.
inline constexpr Field kLayout[] = {
    kDatabaseFolder,   kGameFileFolder,
    kKept82,           kByte83,
    kCleared84,        kKept107,
    kCleared108,       kKept117,
    kPlayerFolder,     kCleared159,
    kByte165,          kByte166,
    kKept167,          kChars175,
    kCleared180,       kUseTournamentFolder,
    kChars182,         kKept202,
    kWord322,          kKept324,
    kCleared340,       kKept350,
    kTournamentFolder, kSelectedDatabaseFolder,
    kKept434,          kSecondPlayerFolder,
};

constexpr bool LayoutIsContiguous() {
  int next = 0;
  for (const Field& f : kLayout) {
    if (f.offset != next || f.width <= 0) return false;
    next = f.end();
  }
  return next == kRecordSize;
}
static_assert(LayoutIsContiguous(), "the fields must lie end to end over the whole record");

// The ranges cleared to zero at every load.
inline constexpr Field kClearedRanges[] = {kCleared84, kCleared108, kCleared159, kCleared340,
                                           kCleared180};

// Defaults.
inline constexpr std::string_view kDefaultDatabaseFolder = "\\TABRIVAN\\DBASE\\";
inline constexpr std::string_view kDefaultGameFileFolder = "\\TABRIVAN\\GAMEFILE\\";
inline constexpr std::string_view kDefaultPlayerFolder = "\\TABRIVAN\\PLAYER\\";
inline constexpr std::string_view kDefaultTournamentFolder = "\\TABRIVAN\\TOURNDB\\";
inline constexpr std::uint8_t kDefaultByte83 = 20;
inline constexpr std::uint8_t kDefaultByte165 = 2;
inline constexpr std::uint8_t kDefaultByte166 = 1;
inline constexpr std::string_view kDefaultChars175 = "WWWWW";
inline constexpr std::string_view kDefaultChars182 = "Generic Narrow      ";
inline constexpr std::uint16_t kDefaultWord322 = 80;
static_assert(kDefaultChars175.size() == kChars175.width);
static_assert(kDefaultChars182.size() == kChars182.width);

// The read counts below which the defaults of each group are applied: group A (the folders
// other than TournamentFolder and the plain settings) below 351, group B (TournamentFolder)
// below 512.
inline constexpr int kGroupAReadLimit = 351;
inline constexpr int kGroupBReadLimit = 512;

// The 522 bytes of CS.CFG with accessors by field.
class ScoringConfigRecord {
 public:
  using Bytes = std::array<std::uint8_t, kRecordSize>;

  const Bytes& bytes() const { return bytes_; }
  Bytes& bytes() { return bytes_; }
  std::span<const std::uint8_t> Range(Field f) const {
    return std::span<const std::uint8_t>(bytes_).subspan(f.offset, f.width);
  }

  // The text of a short-text field. A length byte above 40 gives the first 40 characters, so
  // a text never reaches beyond its field.
  std::string ShortText(Field f) const;
  std::string DatabaseFolder() const { return ShortText(kDatabaseFolder); }
  std::string GameFileFolder() const { return ShortText(kGameFileFolder); }
  std::string PlayerFolder() const { return ShortText(kPlayerFolder); }
  std::string TournamentFolder() const { return ShortText(kTournamentFolder); }
  std::string SelectedDatabaseFolder() const { return ShortText(kSelectedDatabaseFolder); }
  std::string SecondPlayerFolder() const { return ShortText(kSecondPlayerFolder); }
  std::uint8_t UseTournamentFolder() const { return Byte(kUseTournamentFolder); }

  std::uint8_t Byte(Field f) const { return bytes_[f.offset]; }
  std::uint16_t Word(Field f) const {
    return static_cast<std::uint16_t>(bytes_[f.offset] | (bytes_[f.offset + 1] << 8));
  }
  // The characters of a field without a length byte (kChars175, kChars182).
  std::string Chars(Field f) const;

  void SetByte(Field f, std::uint8_t value) { bytes_[f.offset] = value; }
  void SetWord(Field f, std::uint16_t value);
  // Writes `text` over the start of a field without a length byte; `text` fits the field.
  void SetChars(Field f, std::string_view text);
  void Clear(Field f);
  // Writes the length byte and the characters of `text` (at most 40); the rest of the field
  // keeps its bytes.
  void SetShortText(Field f, std::string_view text);
  // Copies the short text of `from` into `to` by the same rule: the length byte (at most 40)
  // and the characters; the rest of `to` keeps its bytes.
  void CopyShortText(Field from, Field to);

 private:
  Bytes bytes_{};
};
static_assert(sizeof(ScoringConfigRecord) == kRecordSize);

// The record as loaded at start-up.
extern ScoringConfigRecord ScoringConfig;

inline constexpr std::string_view kConfigFileName = "CS.CFG";

enum class LoadStatus {
  kOk,           // loaded, or defaults only when the file could not be opened
  kReadFailed,   // the file was opened but reading it failed
  kCloseFailed,  // the file was read but closing it failed
};

struct LoadResult {
  LoadStatus status = LoadStatus::kOk;
  // The Windows path of the file that could not be read ("C:\WORK\CS.CFG"); empty for kOk.
  std::string file;
  bool ok() const { return status == LoadStatus::kOk; }
};

// Loads CS.CFG from the current folder into `record`, through platform::Files():
//  1. zero fill; 2. open the file as an existing file for reading and writing (a missing
//  file, a folder of that name, a read-only or locked file: read count 0); 3. read up to 522
//  bytes and close; 4. below 512 bytes read: below 351 also group A, then group B; 5. the
//  cleared ranges; 6. SelectedDatabaseFolder from DatabaseFolder, or from TournamentFolder when
//  UseTournamentFolder is not 0; 7. an empty PlayerFolder gets its default; 8. an empty
//  SecondPlayerFolder becomes a copy of PlayerFolder.
// A read or close failure after the open stops the load at once (the record is then
// incomplete) and is returned; the caller ends the program. Nothing is written to the file.
LoadResult LoadScoringConfig(ScoringConfigRecord& record);
// Loads into the global ScoringConfig.
LoadResult LoadScoringConfig();

// The message for a failed load: "Cannot read C:\WORK\CS.CFG." Empty for a successful one.
std::string LoadErrorText(const LoadResult& result);

}  // namespace config
