// Fuzz target: the marker scan of DISK1.EXE (LocateFirstEntry) and the start-up check of
// DISK2.BIN and DISK3.BIN (ValidateDiskSet), over arbitrary files in C:\SET on temporary
// drives. The input's layout is in fuzz/fuzz_inputs.h.
//
// Besides running clean under ASan and UBSan, each run is held against the format, worked
// out here from the bytes themselves:
//  - the stream is found exactly when the marker occurs at an offset from 58000 to 503483
//    and a whole volume header follows its first such occurrence; then ArchivePos is at the
//    head entry's header, EntryHeader holds the volume header and SetVersion its version (at
//    most 8 characters); otherwise SetVersion keeps its value;
//  - the check shows exactly the one box the first missing or invalid file calls for, or
//    none, and asks the application to end exactly when it showed one;
//  - no file is left open.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diskset/archive.h"
#include "diskset/state.h"
#include "fuzz/fuzz_inputs.h"
#include "fuzz/fuzz_support.h"
#include "platform/widgets/ui.h"
#include "platform/widgets/ui_headless.h"

namespace {

constexpr char kSetDir[] = "C:\\SET\\";
// SetVersion before the scan, to see that it is kept when no stream is found.
constexpr char kUnsetVersion[] = "(unset)";

struct Fixture {
  fuzz::Sandbox& sandbox = fuzz::Sandbox::Get();
  fuzz::CountingFiles files;
  std::string hosts[3];

  Fixture() {
    sandbox.MakeFolder("drive_c/SET");
    for (int n = 1; n <= 3; ++n) {
      hosts[n - 1] = sandbox.HostPath(kSetDir + diskset::DiskSetFileName(n));
    }
  }
};

void PutFile(const std::string& host, bool present, std::uint32_t offset,
             const std::string& bytes) {
  if (present) {
    fuzz::Sandbox::WriteHostFile(host, offset, bytes);
  } else {
    fuzz::Sandbox::RemoveHostFile(host);
  }
}

// The version of a volume header as SetVersion takes it.
std::string VersionOf(std::string_view header) {
  const std::size_t length = static_cast<std::uint8_t>(header[diskset::kVersionLengthOffset]);
  return std::string(header.substr(diskset::kVersionOffset,
                                   std::min<std::size_t>(length, diskset::kVersionCapacity)));
}

// The box ValidateDiskSet owes for disk-set file n, or "" when the file passes.
std::string ExpectedBox(int n, bool present, const std::string& bytes, const std::string& version) {
  const std::string path = kSetDir + diskset::DiskSetFileName(n);
  if (!present) return "File " + path + " not found.";
  const bool valid =
      bytes.size() >= diskset::kHeaderLength &&
      static_cast<std::uint8_t>(bytes[diskset::kVersionLengthOffset]) == version.size() &&
      bytes.compare(diskset::kVersionOffset, version.size(), version) == 0;
  return valid ? std::string() : "File " + path + " is invalid.";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  const fuzz::ArchiveInput input =
      fuzz::DecodeArchiveInput(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::uint32_t offset = input.Disk1Offset();
  PutFile(fixture.hosts[0], input.has_disk1, offset, input.disk1);
  PutFile(fixture.hosts[1], input.has_disk2, 0, input.disk2);
  PutFile(fixture.hosts[2], input.has_disk3, 0, input.disk3);

  diskset::ResetState();
  platform::headless::Reset();
  diskset::SourceDir = kSetDir;
  diskset::SetVersion = kUnsetVersion;

  const bool found = diskset::LocateFirstEntry();

  // DISK1.EXE is zeros up to `offset`, and the marker holds no zero byte: its first
  // occurrence from 58000 on lies in the input's bytes.
  const std::size_t search_from =
      offset >= diskset::kFirstScanOffset ? 0 : diskset::kFirstScanOffset - offset;
  const std::size_t at = input.disk1.find(diskset::kArchiveMarker, search_from);
  const std::int64_t marker = at == std::string::npos ? -1 : std::int64_t{offset} + at;
  const std::int64_t volume = marker + diskset::kMarkerLength;
  const bool expect_found =
      input.has_disk1 && marker >= 0 && marker <= diskset::kLastMarkerOffset &&
      at + diskset::kMarkerLength + diskset::kHeaderLength <= input.disk1.size();
  fuzz::Check(found == expect_found,
              found ? "a stream found where there is none" : "the stream was not found");
  if (found) {
    const std::string header =
        input.disk1.substr(at + diskset::kMarkerLength, diskset::kHeaderLength);
    fuzz::Check(diskset::ArchivePos == volume + diskset::kHeaderLength,
                "ArchivePos is not at the head entry's header");
    fuzz::Check(std::string_view(reinterpret_cast<const char*>(diskset::EntryHeader.bytes.data()),
                                 diskset::kHeaderLength) == header,
                "EntryHeader is not the volume header");
    fuzz::Check(diskset::SetVersion == VersionOf(header), "SetVersion is not the volume's");
  } else {
    fuzz::Check(diskset::SetVersion == kUnsetVersion, "SetVersion changed without a stream");
  }
  fuzz::Check(fixture.files.open_handles() == 0, "the marker scan left a file open");

  diskset::ValidateDiskSet();

  std::vector<std::string> expected_boxes;
  const bool present[2] = {input.has_disk2, input.has_disk3};
  const std::string* bytes[2] = {&input.disk2, &input.disk3};
  for (int i = 0; i < 2 && expected_boxes.empty(); ++i) {
    std::string box = ExpectedBox(i + 2, present[i], *bytes[i], diskset::SetVersion);
    if (!box.empty()) expected_boxes.push_back(std::move(box));
  }
  std::vector<std::string> boxes;
  for (const platform::headless::LogEntry& entry : platform::headless::Boxes()) {
    boxes.push_back(entry.text);
  }
  fuzz::Check(boxes == expected_boxes, "the start-up check showed the wrong boxes");
  fuzz::Check(platform::App().terminated() == !expected_boxes.empty(),
              "the start-up check asked to end without a box, or showed one and went on");
  fuzz::Check(fixture.files.open_handles() == 0, "the start-up check left a file open");
  return 0;
}
