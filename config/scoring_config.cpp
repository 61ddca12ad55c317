/*
 * Fills a fixed byte record from the config file in the current folder, then repairs it with
 * defaults and derived fields. ScoringConfigRecord reads and writes fields by offset and width; a
 * short text is a length byte followed by its characters, capped at kShortTextMaxLength. A missing
 * file counts as zero bytes read, so every default group applies. Only a failed read or close
 * returns an error, carrying the file's path for LoadErrorText.
 */
#include "config/scoring_config.h"

#include <algorithm>
#include <cstring>

#include "platform/files/file_system.h"

namespace config {

ScoringConfigRecord ScoringConfig;

std::string ScoringConfigRecord::ShortText(Field f) const {
  // The stored length byte is clamped, so a length above the cap yields only the cap's worth of
  // characters.
  const int length = std::min<int>(bytes_[f.offset], kShortTextMaxLength);
  return std::string(reinterpret_cast<const char*>(&bytes_[f.offset + 1]), length);
}

std::string ScoringConfigRecord::Chars(Field f) const {
  // Chars fields have no length byte: the whole width is returned, trailing zero bytes included.
  return std::string(reinterpret_cast<const char*>(&bytes_[f.offset]), f.width);
}

void ScoringConfigRecord::SetWord(Field f, std::uint16_t value) {
  // Low byte first: 0x0142 is stored as 0x42 then 0x01.
  bytes_[f.offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes_[f.offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void ScoringConfigRecord::SetChars(Field f, std::string_view text) {
  const std::size_t count = std::min<std::size_t>(text.size(), f.width);
  // Writes at most width bytes; bytes past a shorter text keep their old values and are not
  // padded.
  std::memcpy(&bytes_[f.offset], text.data(), count);
}

void ScoringConfigRecord::Clear(Field f) {
  std::fill_n(bytes_.begin() + f.offset, f.width, std::uint8_t{0});
}

void ScoringConfigRecord::SetShortText(Field f, std::string_view text) {
  const std::size_t length = std::min<std::size_t>(text.size(), kShortTextMaxLength);
  bytes_[f.offset] = static_cast<std::uint8_t>(length);
  std::memcpy(&bytes_[f.offset + 1], text.data(), length);
}

void ScoringConfigRecord::CopyShortText(Field from, Field to) {
  const int length = std::min<int>(bytes_[from.offset], kShortTextMaxLength);
  bytes_[to.offset] = static_cast<std::uint8_t>(length);
  std::memcpy(&bytes_[to.offset + 1], &bytes_[from.offset + 1], length);
}

namespace {

// The Windows path of CS.CFG in the current folder, for messages.
std::string ConfigFilePath() {
  std::string path = platform::Files().GetCurrentDir();
  // Adds the separator only when the folder is non-empty and does not already end in a backslash.
  if (!path.empty() && path.back() != '\\') path += '\\';
  path += kConfigFileName;
  return path;
}

LoadResult Failed(LoadStatus status) { return LoadResult{status, ConfigFilePath()}; }

void ApplyGroupA(ScoringConfigRecord& record) {
  record.SetShortText(kDatabaseFolder, kDefaultDatabaseFolder);
  record.SetShortText(kGameFileFolder, kDefaultGameFileFolder);
  record.SetShortText(kPlayerFolder, kDefaultPlayerFolder);
  record.SetByte(kByte83, kDefaultByte83);
  record.SetByte(kByte166, kDefaultByte166);
  record.SetByte(kByte165, kDefaultByte165);
  record.SetChars(kChars175, kDefaultChars175);
  record.SetChars(kChars182, kDefaultChars182);
  record.SetWord(kWord322, kDefaultWord322);
}

void ApplyGroupB(ScoringConfigRecord& record) {
  record.SetShortText(kTournamentFolder, kDefaultTournamentFolder);
}

}  // namespace

LoadResult LoadScoringConfig(ScoringConfigRecord& record) {
  // Zeroing first means bytes past a short read are zero rather than left from an earlier load.
  record.bytes().fill(0);
  int read_count = 0;

  platform::FileSystem& files = platform::Files();
  const int handle = files.OpenReadWrite(std::string(kConfigFileName));
  // A negative handle is not an error: read_count stays 0 and both default groups apply below.
  if (handle >= 0) {
    read_count = files.Read(handle, record.bytes().data(), kRecordSize);
    if (read_count < 0) {
      files.Close(handle);
      return Failed(LoadStatus::kReadFailed);
    }
    if (!files.Close(handle)) return Failed(LoadStatus::kCloseFailed);
  }

  // A count below kGroupAReadLimit applies both groups; a count that reaches kGroupAReadLimit but
  // is below kGroupBReadLimit applies only group B.
  if (read_count < kGroupBReadLimit) {
    if (read_count < kGroupAReadLimit) ApplyGroupA(record);
    ApplyGroupB(record);
  }

  for (const Field& range : kClearedRanges) record.Clear(range);

  record.CopyShortText(record.UseTournamentFolder() == 0 ? kDatabaseFolder : kTournamentFolder,
                       kSelectedDatabaseFolder);

  // The field's first byte is its length, so zero means an empty player folder; the second player
  // folder below is then copied from the repaired value.
  if (record.Byte(kPlayerFolder) == 0) record.SetShortText(kPlayerFolder, kDefaultPlayerFolder);

  if (record.Byte(kSecondPlayerFolder) == 0) {
    record.CopyShortText(kPlayerFolder, kSecondPlayerFolder);
  }
  return LoadResult{};
}

LoadResult LoadScoringConfig() { return LoadScoringConfig(ScoringConfig); }

std::string LoadErrorText(const LoadResult& result) {
  if (result.ok()) return std::string();
  return "Cannot read " + result.file + ".";
}

}  // namespace config
