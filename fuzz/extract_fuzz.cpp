// Fuzz target: a whole extraction (ExtractArchive) of one arbitrary disk-set file from C:\SET
// into C:\OUT, on the in-memory file service (platform/testing/memory_file_system.h): the same
// Windows path and name rules as the POSIX backend without a host call, so that a run costs
// microseconds. The input's layout is in fuzz/fuzz_inputs.h; tabrivant-fuzz-extract-files
// runs the same inputs on real host folders.
//
// Besides running clean under ASan and UBSan, each run is checked afterwards:
//  - nothing changed outside C:\OUT: the folders are as they were, the disk-set file keeps
//    its bytes, attributes and date, and C:\OUT holds plain files only, no folder;
//  - the reading went forward: every header read and every copy opens the disk-set file once,
//    and each entry takes at least a header's 31 bytes of the input, so the files opened for
//    reading are at most two per 31 bytes of input plus the scan, the volume header, the head
//    entry's header and copy, and the read that finds the end;
//  - no file and no listing is left open;
//  - a copy that failed did so for a reason the input can give: an entry name that cannot be
//    created (result 2) or an entry date of -1 (result 5).
// C:\OUT is emptied and the disk-set file removed after each run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diskset/extract.h"
#include "diskset/state.h"
#include "fuzz/extraction_checks.h"
#include "fuzz/fuzz_inputs.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/file_system.h"
#include "platform/testing/memory_file_system.h"
#include "platform/widgets/ui_headless.h"

namespace {

using platform::testing::MemoryFileSystem;
using Entry = MemoryFileSystem::Entry;

constexpr char kSetDir[] = "C:\\SET\\";
constexpr char kOutDir[] = "C:\\OUT\\";
constexpr std::string_view kOutPrefix = "C:\\OUT\\";

// The disk-set file's date: a copy of an entry dated 0 takes it.
constexpr platform::DosDateTime kSetDate = (16 << 25) | (5 << 21) | (20 << 16);  // 1996-05-20

struct Fixture {
  MemoryFileSystem memory;
  fuzz::CountingFiles files{memory};  // installed as Files()
  std::vector<Entry> baseline;        // the tree with no disk-set file and C:\OUT empty
  // DISK1.EXE's bytes between runs, lent to the file for each run: the zeros before the
  // placement are written once (CheckTree finds them unchanged after every run), and a run
  // writes only the fine offset's zeros and its input.
  std::string disk1;

  Fixture() {
    memory.AddDrive('C');
    fuzz::Check(memory.MakeDir("C:\\SET") && memory.MakeDir("C:\\OUT"), "cannot make the folders");
    baseline = memory.Tree();
    diskset::ResetState();
    platform::headless::Reset();
  }
};

// Checks the tree against the baseline plus the disk-set file `set_path` as it was written,
// allowing any plain file directly in C:\OUT.
void CheckTree(Fixture& fixture, const std::string& set_path, const fuzz::ExtractInput& input) {
  const int set_attr = platform::kAttrArchive | (input.read_only ? platform::kAttrReadOnly : 0);
  const std::int64_t set_size = input.Offset() + static_cast<std::int64_t>(input.bytes.size());
  bool set_seen = false;
  std::vector<Entry> outside_out;
  for (Entry& entry : fixture.memory.Tree()) {
    if (entry.path.starts_with(kOutPrefix)) {
      if ((entry.attr & platform::kAttrDirectory) != 0 ||
          entry.path.find('\\', kOutPrefix.size()) != std::string::npos) {
        fuzz::Fail("the extraction made something other than a file in C:\\OUT: " + entry.path);
      }
    } else if (entry.path == set_path) {
      set_seen = true;
      if (entry.attr != set_attr || entry.date != kSetDate || entry.size != set_size) {
        fuzz::Fail(
            "the disk-set file's attributes, date or size changed: " + std::to_string(entry.attr) +
            " " + std::to_string(entry.date) + " " + std::to_string(entry.size));
      }
    } else {
      outside_out.push_back(std::move(entry));
    }
  }
  if (!set_seen) fuzz::Fail("the disk-set file is gone: " + set_path);
  if (outside_out != fixture.baseline) {
    std::string listing;
    for (const Entry& entry : outside_out) listing += "\n  " + entry.path;
    fuzz::Fail("the tree changed outside C:\\OUT; it holds:" + listing);
  }
  // Compared by memcmp: a loop over the zeros would be instrumented byte by byte.
  static const std::string zeros(fuzz::kExtractDisk1Placement + 255, '\0');
  const std::string& bytes = *fixture.memory.FileBytes(set_path);
  if (std::memcmp(bytes.data(), zeros.data(), input.Offset()) != 0 ||
      std::memcmp(bytes.data() + input.Offset(), input.bytes.data(), input.bytes.size()) != 0) {
    fuzz::Fail("the disk-set file's bytes changed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  MemoryFileSystem& memory = fixture.memory;
  const fuzz::ExtractInput input =
      fuzz::DecodeExtractInput(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string set_path = kSetDir + diskset::DiskSetFileName(input.set);
  if (input.set == 1) {
    fixture.disk1.resize(fuzz::kExtractDisk1Placement);
    fixture.disk1.append(input.fine, '\0');
    fixture.disk1 += input.bytes;
    fuzz::Check(memory.WriteFile(set_path, "", kSetDate), "cannot write the disk-set file");
    *memory.FileBytes(set_path) = std::move(fixture.disk1);
  } else {
    fuzz::Check(memory.WriteFile(set_path, input.bytes, kSetDate),
                "cannot write the disk-set file");
  }
  if (input.read_only) {
    memory.SetAttr(set_path, platform::kAttrReadOnly | platform::kAttrArchive);
  }

  diskset::SourceDir = kSetDir;
  fixture.files.ResetCounts();

  diskset::ExtractArchive(input.set, kOutDir);

  CheckTree(fixture, set_path, input);
  fuzz::CheckReadingWentForward(fixture.files.open_reads(), input.bytes.size());
  fuzz::Check(fixture.files.open_handles() == 0 && memory.OpenHandles() == 0,
              "the extraction left a file open");
  fuzz::Check(memory.OpenListings() == 0, "the extraction left a listing open");
  fuzz::CheckCopyFailureReason();

  if (input.set == 1) fixture.disk1 = std::move(*memory.FileBytes(set_path));
  fuzz::Check(memory.Remove(kOutDir) && memory.MakeDir(kOutDir) && memory.Remove(set_path),
              "cannot empty C:\\OUT or remove the disk-set file");
  // The state is reset here rather than at the next run's start, so that what the run kept
  // is let go in it: libFuzzer takes a run that ends with more allocations than releases for
  // a leak and runs it again to check.
  diskset::ResetState();
  platform::headless::Reset();
  return 0;
}
