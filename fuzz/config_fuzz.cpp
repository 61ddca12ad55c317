// Fuzz target: the CS.CFG loader over an arbitrary CS.CFG of 0 to 600 bytes (a longer input
// is cut) in the current folder C:\ on temporary drives.
//
// Besides running clean under ASan and UBSan, each load is checked for what holds whatever
// the file says:
//  - the load succeeds and leaves no file open, and the file is not changed;
//  - the cleared ranges are zero;
//  - SelectedDatabaseFolder is a copy of DatabaseFolder when UseTournamentFolder is 0, else of
//    TournamentFolder: the same text, with a length byte of at most 40;
//  - PlayerFolder is not empty; SecondPlayerFolder, when the file gave it no text of its own,
//    is a copy of PlayerFolder with a length byte of at most 40;
//  - the bytes the loader does not touch are the file's, or zero where the file ended.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/scoring_config.h"
#include "fuzz/fuzz_inputs.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr char kConfigPath[] = "C:\\CS.CFG";

struct Fixture {
  fuzz::Sandbox& sandbox = fuzz::Sandbox::Get();
  fuzz::CountingFiles files;
  std::string host = sandbox.HostPath(kConfigPath);
};

// The fields the loader never touches.
constexpr config::Field kKeptFields[] = {
    config::kKept82,  config::kKept107, config::kKept117,
    config::kKept167, config::kKept202, config::kKept324,
    config::kKept350, config::kKept434, config::kUseTournamentFolder};

std::uint8_t FileByte(std::string_view file, int at) {
  return at < static_cast<int>(file.size()) ? static_cast<std::uint8_t>(file[at]) : 0;
}

void CheckCopy(const config::ScoringConfigRecord& record, config::Field from, config::Field to,
               std::string_view what) {
  if (record.Byte(to) > config::kShortTextMaxLength) {
    fuzz::Fail(std::string(what) + ": a length byte above 40");
  }
  if (record.ShortText(to) != record.ShortText(from)) {
    fuzz::Fail(std::string(what) + ": not a copy of its source");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  const std::string_view file(reinterpret_cast<const char*>(data),
                              std::min(size, fuzz::kMaxConfigInput));
  fuzz::Sandbox::WriteHostFile(fixture.host, 0, file);

  config::ScoringConfigRecord record;
  const config::LoadResult result = config::LoadScoringConfig(record);

  if (!result.ok()) fuzz::Fail("the load failed: " + config::LoadErrorText(result));
  fuzz::Check(fixture.files.open_handles() == 0, "the load left a file open");
  fuzz::Check(fuzz::Sandbox::ReadHostFile(fixture.host) == file, "the load changed CS.CFG");

  for (const config::Field& range : config::kClearedRanges) {
    for (int at = range.offset; at < range.end(); ++at) {
      if (record.bytes()[at] != 0) fuzz::Fail("cleared byte " + std::to_string(at) + " is not 0");
    }
  }
  CheckCopy(record,
            record.UseTournamentFolder() == 0 ? config::kDatabaseFolder : config::kTournamentFolder,
            config::kSelectedDatabaseFolder, "SelectedDatabaseFolder");
  fuzz::Check(record.Byte(config::kPlayerFolder) != 0, "PlayerFolder is empty");
  if (FileByte(file, config::kSecondPlayerFolder.offset) == 0) {
    CheckCopy(record, config::kPlayerFolder, config::kSecondPlayerFolder, "SecondPlayerFolder");
  }
  for (const config::Field& kept : kKeptFields) {
    for (int at = kept.offset; at < kept.end(); ++at) {
      if (record.bytes()[at] != FileByte(file, at)) {
        fuzz::Fail("byte " + std::to_string(at) + " is not the file's");
      }
    }
  }
  return 0;
}
