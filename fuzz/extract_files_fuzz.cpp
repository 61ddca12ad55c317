// Fuzz target: a whole extraction (ExtractArchive) of one arbitrary disk-set file from C:\SET
// into C:\OUT on temporary drives, real host folders through the POSIX backend, so that the
// entry names go through its host name handling (case, code page, links). The input's layout
// is in fuzz/fuzz_inputs.h; tabrivant-fuzz-extract runs the same inputs and checks in memory,
// many times faster.
//
// Besides running clean under ASan and UBSan, each run is checked afterwards:
//  - nothing changed in the sandbox outside C:\OUT (fuzz_support.h): the drives' entries,
//    the other folders and the disk-set file are as they were, and C:\OUT holds plain files
//    only, no folder and no link;
//  - the reading went forward: every header read and every copy opens the disk-set file once,
//    and each entry takes at least a header's 31 bytes of the input, so the files opened for
//    reading are at most two per 31 bytes of input plus the scan, the volume header, the head
//    entry's header and copy, and the read that finds the end;
//  - no file is left open;
//  - a copy that failed did so for a reason the input can give: an entry name that cannot be
//    created (result 2) or an entry date of -1 (result 5).
// C:\OUT is emptied after each run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diskset/extract.h"
#include "diskset/state.h"
#include "fuzz/extraction_checks.h"
#include "fuzz/fuzz_inputs.h"
#include "fuzz/fuzz_support.h"
#include "platform/widgets/ui_headless.h"

namespace {

constexpr char kSetDir[] = "C:\\SET\\";
constexpr char kOutDir[] = "C:\\OUT\\";
constexpr char kSetFolder[] = "drive_c/SET";
constexpr char kOutFolder[] = "drive_c/OUT";

using Entry = fuzz::Sandbox::Entry;

struct Fixture {
  fuzz::Sandbox& sandbox = fuzz::Sandbox::Get();
  fuzz::CountingFiles files;
  std::vector<Entry> baseline;  // the sandbox's tree with no disk-set file and C:\OUT empty
  std::string hosts[3];         // the disk-set files

  Fixture() {
    sandbox.MakeFolder(kSetFolder);
    sandbox.MakeFolder(kOutFolder);
    baseline = sandbox.Tree();
    for (int n = 1; n <= 3; ++n) {
      hosts[n - 1] = sandbox.HostPath(kSetDir + diskset::DiskSetFileName(n));
    }
  }
};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Checks the sandbox against the baseline plus the disk-set file `set_file` of `size` bytes,
// allowing any plain file directly in C:\OUT.
void CheckTree(const Fixture& fixture, const std::string& set_file, std::uintmax_t size) {
  std::vector<Entry> expected = fixture.baseline;
  expected.push_back(Entry{std::string(kSetFolder) + "/" + set_file, Entry::Kind::kFile, size});
  std::sort(expected.begin(), expected.end(),
            [](const Entry& a, const Entry& b) { return a.path < b.path; });

  const std::string out_prefix = std::string(kOutFolder) + "/";
  std::vector<Entry> outside_out;
  for (const Entry& entry : fixture.sandbox.Tree()) {
    if (!StartsWith(entry.path, out_prefix)) {
      outside_out.push_back(entry);
      continue;
    }
    const std::string name = entry.path.substr(out_prefix.size());
    if (entry.kind != Entry::Kind::kFile || name.find('/') != std::string::npos) {
      fuzz::Fail("the extraction made something other than a file in C:\\OUT: " + entry.path);
    }
  }
  if (outside_out != expected) {
    std::string listing;
    for (const Entry& entry : outside_out) listing += "\n  " + entry.path;
    fuzz::Fail("the sandbox changed outside C:\\OUT; it holds:" + listing);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  const fuzz::ExtractInput input =
      fuzz::DecodeExtractInput(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string set_file = diskset::DiskSetFileName(input.set);
  const std::string& host = fixture.hosts[input.set - 1];
  fuzz::Sandbox::WriteHostFile(host, input.Offset(), input.bytes);
  if (input.read_only) fuzz::Sandbox::SetHostReadOnly(host, true);

  diskset::ResetState();
  platform::headless::Reset();
  diskset::SourceDir = kSetDir;
  fixture.files.ResetCounts();

  diskset::ExtractArchive(input.set, kOutDir);

  CheckTree(fixture, set_file, input.Offset() + input.bytes.size());
  fuzz::CheckReadingWentForward(fixture.files.open_reads(), input.bytes.size());
  fuzz::Check(fixture.files.open_handles() == 0, "the extraction left a file open");
  fuzz::CheckCopyFailureReason();

  fixture.sandbox.EmptyFolder(kOutFolder);
  fuzz::Sandbox::RemoveHostFile(host);
  return 0;
}
