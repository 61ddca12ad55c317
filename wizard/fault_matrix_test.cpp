// The fault matrix: every kind of copy the wizard makes (an entry into the install folder, an
// entry onto a full floppy, a whole disk-set file onto an update floppy, the marker file onto a
// full floppy) under every fault the fault-injecting file service can put on it, each reached
// by walking the window as the user does. For every cell: the copy's result code and
// CancelRequested, no partial file anywhere (a medium taken out keeps what reached it), no
// later file started, every earlier and every unrelated file byte-for-byte as it was, one error
// box for a failure (none for Cancel), and the program ended without starting the installer.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diskset/copy.h"
#include "diskset/state.h"
#include "platform/files/file_system.h"
#include "platform/files/floppy_image.h"
#include "platform/testing/stand_in_launchers_posix.h"
#include "platform/widgets/ui_headless.h"
#include "wizard/wizard_test_support.h"

namespace wizard {
namespace {

using platform::headless::BoxReply;
using platform::testing::Op;
using platform::testing::Repeat;
using platform::testing::StandInLaunchers;
using testing::Play;
using testing::SampleFile;
using testing::WizardHarness;

constexpr int kChunk = diskset::kCopyChunk;

// Bytes that tell their offsets apart, so a partial or shifted file shows.
std::string Pattern(std::size_t n, char salt) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251 + salt) & 0xFF);
  return s;
}

// The disk set of the matrix: DISK2.BIN holds a small entry, then SCORE.OVR (10,000 bytes,
// three chunks), then an entry that must never be written after SCORE.OVR fails. The whole
// DISK2.BIN is three chunks too.
testing::SampleDiskSet MatrixDiskSet() {
  testing::SampleDiskSet set;
  set.files[1] = {{"PLAYERS.DAT", Pattern(300, 'p')},
                  {"SCORE.OVR", Pattern(10'000, 's')},
                  {"LATE.DAT", Pattern(500, 'l')}};
  return set;
}

// Files of nobody's concern, put down before the walk: they must come through every cell.
const std::vector<SampleFile> kUnrelated = {
    {"C:\\TABRIVAN\\OTHER.DAT", "someone else's data"},
    {"C:\\TABRIVAN\\SUB\\KEEP.TXT", "kept in a subfolder"},
    {"C:\\NOTES.TXT", "notes at the root"},
    {"E:\\WIZ\\README.1ST", "shipped beside the disk set"},
};

enum class Copy { kInstallEntry, kFloppyEntry, kUpdateFile, kFloppyMarker };

struct CopyCase {
  const char* what;
  Copy copy;
  const char* source;
  const char* dest;
  // The status line shown right before the copy starts; nullptr: the copy is the first thing
  // the Next makes, and the fault is set before the click.
  const char* starts_at;
  // What is written before this copy in the same action, in order.
  std::vector<std::string> earlier;
  // A whole-file copy takes its source's date; an entry has its own.
  bool takes_source_date;
};

const CopyCase kCopies[] = {
    {"entry into the install folder (step 9)",
     Copy::kInstallEntry,
     "E:\\WIZ\\DISK2.BIN",
     "C:\\TABRIVAN\\SCORE.OVR",
     "Copying SCORE.OVR",
     {"C:\\TABRIVAN\\INSTALL.EXE", "C:\\TABRIVAN\\README.TXT", "C:\\TABRIVAN\\PLAYERS.DAT"},
     false},
    {"entry onto full floppy 2",
     Copy::kFloppyEntry,
     "E:\\WIZ\\DISK2.BIN",
     "A:\\SCORE.OVR",
     "Copying SCORE.OVR",
     {"A:\\DISK2", "A:\\PLAYERS.DAT"},
     false},
    {"whole DISK2.BIN onto update floppy 2",
     Copy::kUpdateFile,
     "E:\\WIZ\\DISK2.BIN",
     "A:\\DISK2.BIN",
     "Copying DISK2.BIN",
     {},
     true},
    {"marker file onto full floppy 2",
     Copy::kFloppyMarker,
     "C:\\TABRIVAN\\DISK",
     "A:\\DISK2",
     nullptr,
     {},
     true},
};

// The bytes of a complete file that the wizard writes: the marker file of version "5.0", the
// whole DISK2.BIN, or an entry of the matrix's disk set.
std::string FileBytes(const std::string& path) {
  const std::string name = path.substr(path.rfind('\\') + 1);
  const testing::SampleDiskSet set = MatrixDiskSet();
  if (name == "DISK" || name == "DISK2") return std::string(testing::kVersion) + '\0';
  if (name == "DISK2.BIN") return set.Image(2).bytes();
  for (const auto& [entry, data] : set.AllEntries()) {
    if (entry == name) return data;
  }
  ADD_FAILURE() << "no bytes known for " << path;
  return "";
}

enum class Fault {
  kOpenFails,  // the source cannot be opened
  kCreateFails,
  kDiskFull,      // every write to the destination's drive fails from chunk k on
  kShortWrite,    // the write of chunk k stores half its bytes
  kReadError,     // the read of chunk k fails
  kDestGone,      // the destination's medium is taken out after chunk k
  kSourceGone,    // the source's medium is taken out after chunk k
  kCancel,        // a click on Cancel after chunk k
  kNoSourceDate,  // the source's date cannot be read, once every byte is written
};

struct Cell {
  std::string what;
  Fault fault;
  int k;  // the chunk the fault is tied to, counting from 1; 0 for none
};

// Every fault for `copy`, whose complete file takes `chunks` chunks, each tied to a chunk
// that exists. Left out, and counted in `left_out`: a fault whose chunk would repeat a cell of
// the same fault (a one-chunk copy has no middle or last chunk of its own, and no boundary
// inside it), and an unreadable source date for an entry (it carries its own date).
std::vector<Cell> CellsFor(const CopyCase& copy, int chunks, int& left_out) {
  std::vector<Cell> cells;
  const auto add_if = [&](bool applies, Cell cell) {
    if (applies) {
      cells.push_back(std::move(cell));
    } else {
      ++left_out;
    }
  };
  cells.push_back({"source cannot be opened", Fault::kOpenFails, 0});
  cells.push_back({"create fails", Fault::kCreateFails, 0});
  cells.push_back({"disk full at the first chunk", Fault::kDiskFull, 1});
  const int middle = (chunks + 1) / 2;
  add_if(chunks >= 3, {"disk full at a middle chunk", Fault::kDiskFull, middle});
  add_if(chunks >= 2, {"disk full at the last chunk", Fault::kDiskFull, chunks});
  cells.push_back({"short write of the last chunk", Fault::kShortWrite, chunks});
  cells.push_back({"read error at a middle chunk", Fault::kReadError, middle});
  add_if(chunks >= 2, {"destination medium taken out during the copy", Fault::kDestGone, 1});
  add_if(chunks >= 2, {"source medium taken out during the copy", Fault::kSourceGone, 1});
  for (int k = 1; k <= chunks; ++k) {
    cells.push_back({"Cancel after chunk " + std::to_string(k), Fault::kCancel, k});
  }
  add_if(copy.takes_source_date,
         {"source's date unreadable after the last chunk", Fault::kNoSourceDate, 0});
  return cells;
}

// Everything below the harness's temporary root, by host path: a file's bytes, "<folder>" for
// a folder, "-> target" for a link (the drives), without following links.
std::map<std::string, std::string> Tree(WizardHarness& w) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(w.drives().root())) {
    const std::string path = item.path().string();
    if (item.is_symlink()) {
      tree[path] = "-> " + fs::read_symlink(item.path()).string();
    } else if (item.is_directory()) {
      tree[path] = "<folder>";
    } else {
      tree[path] = platform::testing::TempDrives::ReadHostFile(path).value_or("<unreadable>");
    }
  }
  return tree;
}

// The differences between two trees, one line each, for a failure message.
std::string TreeDiff(const std::map<std::string, std::string>& expected,
                     const std::map<std::string, std::string>& actual) {
  std::string diff;
  const auto describe = [](const std::string& content) {
    return content.size() <= 40 ? "\"" + content + "\"" : std::to_string(content.size()) + " bytes";
  };
  for (const auto& [path, content] : expected) {
    const auto it = actual.find(path);
    if (it == actual.end()) {
      diff += "\n  missing: " + path;
    } else if (it->second != content) {
      diff += "\n  changed: " + path + " (" + describe(it->second) + ", expected " +
              describe(content) + ")";
    }
  }
  for (const auto& [path, content] : actual) {
    if (!expected.contains(path)) diff += "\n  left over: " + path + " (" + describe(content) + ")";
  }
  return diff;
}

// Walks the window up to the Next that makes the copy: step 8 for the install (a folder
// C:\TABRIVAN with files of its own already there), else the request for floppy 2 once
// floppy 1 has been written into a folder of its own; drive A: is then an empty floppy.
void WalkToTheCopy(WizardHarness& w, Copy copy) {
  if (copy == Copy::kFloppyEntry || copy == Copy::kFloppyMarker) {
    w.MakeInstallation("C:\\TABRIVAN");
  }
  for (const auto& [path, bytes] : kUnrelated) w.drives().WriteFile(path, bytes);
  w.Start();
  switch (copy) {
    case Copy::kInstallEntry:
      ASSERT_TRUE(Play(w, "RNNN"));  // 0, full mode, 2, 3 with the install action, 8
      ASSERT_EQ(CurrentStep, 8);
      return;
    case Copy::kFloppyEntry:
    case Copy::kFloppyMarker:
      ASSERT_TRUE(Play(w, "NdiN"));  // 2, 3 with the disks action alone, 4
      break;
    case Copy::kUpdateFile:
      ASSERT_TRUE(Play(w, "NN"));  // 0, update floppies, 2, 4
      break;
  }
  ASSERT_EQ(CurrentStep, 4);
  for (const char* floppy : {"floppy1", "floppy2"}) {
    const std::string folder = w.drives().root() + "/" + floppy;
    std::filesystem::create_directory(folder);
    w.drives().MapDrive('A', folder);
    if (CurrentStep == 4) {
      ASSERT_TRUE(w.Next());
      ASSERT_EQ(CurrentStep, 5);
    }
  }
  ASSERT_EQ(platform::headless::Boxes().size(), 0u);
}

// Where an armed fault stands: writes to the destination when the copy started (-1: not yet),
// and whether the medium went or Cancel was clicked.
struct ArmedFault {
  int writes_at_start = -1;
  bool hit = false;
};

// Sets up the fault of `cell` in the file services, as the copy starts. Faults that come after
// chunk k (a medium taken out, Cancel) are made by the pump hook of ArmFault.
void StartFault(platform::testing::FaultFileSystem& faults, const CopyCase& copy, const Cell& cell,
                const std::string& complete, int chunks) {
  const std::string dest_drive = std::string(copy.dest, 2);
  switch (cell.fault) {
    case Fault::kOpenFails:
      faults.FailNth(Op::kOpenRead, 1, copy.source);
      break;
    case Fault::kNoSourceDate:
      faults.FailNth(Op::kGetFileDate, 1, copy.source);
      break;
    case Fault::kCreateFails:
      faults.FailNth(Op::kCreate, 1, copy.dest);
      break;
    case Fault::kDiskFull:
      faults.FailNth(Op::kWrite, cell.k, dest_drive, Repeat::kFromThenOn);
      break;
    case Fault::kShortWrite: {
      const int last = static_cast<int>(complete.size()) - (chunks - 1) * kChunk;
      faults.ShortWriteNth(cell.k, last / 2, copy.dest);
      break;
    }
    case Fault::kReadError:
      faults.FailNth(Op::kRead, cell.k, copy.source);
      break;
    case Fault::kDestGone:
    case Fault::kSourceGone:
    case Fault::kCancel:
      break;  // after chunk k, from the pump hook
  }
}

// Arms `cell`'s fault for the copy the next Next click makes: at once, or when the window
// shows copy.starts_at; a medium taken out or Cancel comes from the pump hook after chunk k.
// The hook refers to `armed`, `w`, `copy` and `cell` until it is cleared.
void ArmFault(WizardHarness& w, const CopyCase& copy, const Cell& cell, const std::string& complete,
              int chunks, ArmedFault& armed) {
  platform::testing::FaultFileSystem& faults = w.faults();
  const auto start = [&faults, &armed, &copy, &cell, &complete, chunks] {
    armed.writes_at_start = faults.Calls(Op::kWrite, copy.dest);
    StartFault(faults, copy, cell, complete, chunks);
  };
  if (copy.starts_at == nullptr) start();
  platform::headless::SetPumpHook([&w, &faults, &armed, &copy, &cell, start] {
    if (armed.writes_at_start < 0) {
      if (copy.starts_at != nullptr && w.Text() == copy.starts_at) start();
      return;
    }
    if (armed.hit || faults.Calls(Op::kWrite, copy.dest) - armed.writes_at_start != cell.k) {
      return;
    }
    switch (cell.fault) {
      case Fault::kDestGone:
        faults.RemoveMedium(copy.dest[0]);
        armed.hit = true;
        break;
      case Fault::kSourceGone:
        faults.RemoveMedium(copy.source[0]);
        armed.hit = true;
        break;
      case Fault::kCancel:
        armed.hit = w.Cancel();
        break;
      default:
        break;
    }
  });
}

// What the copy's failure table says for `cell`'s fault: the recorded failure (none for
// Cancel, the user's own stop) and the boxes shown.
struct ExpectedStop {
  std::optional<diskset::CopyFailure> failure;
  std::vector<std::string> boxes;
};

ExpectedStop ExpectedStopFor(const CopyCase& copy, const Cell& cell) {
  const std::string source = copy.source;
  const std::string dest = copy.dest;
  const std::string write_box =
      "Cannot write " + dest + ".\rThe disk may be full or write-protected.";
  ExpectedStop e;
  std::optional<diskset::CopyFailure>& expected_failure = e.failure;
  std::vector<std::string>& expected_boxes = e.boxes;
  switch (cell.fault) {
    case Fault::kOpenFails:
      expected_failure = {diskset::kCopyNoSource, source, dest};
      expected_boxes = {"Cannot read " + source + "."};
      break;
    case Fault::kNoSourceDate:
      expected_failure = {diskset::kCopyNoDate, source, dest};
      expected_boxes = {"Cannot read the date of " + source + "."};
      break;
    case Fault::kCreateFails:
      expected_failure = {diskset::kCopyCannotCreate, source, dest};
      expected_boxes = {"Cannot create " + dest + "."};
      break;
    case Fault::kDiskFull:
    case Fault::kShortWrite:
    case Fault::kDestGone:
      expected_failure = {diskset::kCopyWriteError, source, dest};
      expected_boxes = {write_box};
      break;
    case Fault::kReadError:
    case Fault::kSourceGone:
      expected_failure = {diskset::kCopyReadError, source, dest};
      expected_boxes = {"Cannot read " + source + "."};
      break;
    case Fault::kCancel:
      break;
  }
  return e;
}

// Checks the outcome of a copy stopped by `cell`'s fault: the fault came where it was meant
// to, the failure and boxes as the table says, the program ended without a launch, no file
// handle left open, no later file started, and the tree as it should be.
void CheckStop(WizardHarness& w, const StandInLaunchers& launchers, const CopyCase& copy,
               const Cell& cell, const ArmedFault& armed, const std::string& complete,
               const std::map<std::string, std::string>& before, int creates_before) {
  platform::testing::FaultFileSystem& faults = w.faults();
  const std::string dest = copy.dest;
  // The fault came where it was meant to.
  ASSERT_GE(armed.writes_at_start, 0) << "the copy never started";
  if (cell.fault == Fault::kDestGone || cell.fault == Fault::kSourceGone ||
      cell.fault == Fault::kCancel) {
    ASSERT_TRUE(armed.hit) << "chunk " << cell.k << " was never reached";
  } else {
    ASSERT_FALSE(faults.injected().empty()) << "no fault was injected";
  }

  // The result code and CancelRequested, as the copy's failure table says.
  EXPECT_TRUE(diskset::CancelRequested);
  const std::optional<diskset::CopyFailure>& failure = diskset::LastCopyFailure();
  const ExpectedStop expected_stop = ExpectedStopFor(copy, cell);
  const std::optional<diskset::CopyFailure>& expected_failure = expected_stop.failure;
  const std::vector<std::string>& expected_boxes = expected_stop.boxes;
  ASSERT_EQ(failure.has_value(), expected_failure.has_value());
  if (failure.has_value()) {
    EXPECT_EQ(failure->result, expected_failure->result);
    EXPECT_EQ(failure->source, expected_failure->source);
    EXPECT_EQ(failure->dest, expected_failure->dest);
  }

  // One box for a failure, none for Cancel, and no beep; then the program has ended,
  // without a launch.
  EXPECT_EQ(w.BoxTexts(), expected_boxes);
  EXPECT_EQ(platform::headless::BeepCount(), 0);
  EXPECT_TRUE(w.Ended());
  EXPECT_EQ(w.form().DoRun.FileName, "") << "the launch was prepared";
  EXPECT_FALSE(launchers.Read().has_value()) << "a launcher ran";
  EXPECT_EQ(faults.OpenHandles(), 0);
  // No later file was started: the creates were those of the earlier files and of this
  // copy's destination, unless its source could not even be opened.
  const int own_create = cell.fault == Fault::kOpenFails ? 0 : 1;
  EXPECT_EQ(faults.Calls(Op::kCreate) - creates_before,
            static_cast<int>(copy.earlier.size()) + own_create);

  // The whole tree: what was there before, the files written before this copy, and
  // nothing of the failed copy. A medium taken out keeps what was written to it: nothing
  // can delete a file on a medium that is not in the drive.
  std::map<std::string, std::string> expected = before;
  for (const std::string& path : copy.earlier) {
    expected[w.drives().HostPath(path)] = FileBytes(path);
  }
  if (cell.fault == Fault::kDestGone) {
    expected[w.drives().HostPath(dest)] = complete.substr(0, std::size_t{kChunk} * cell.k);
  }
  const std::map<std::string, std::string> after = Tree(w);
  EXPECT_TRUE(after == expected) << "the tree differs:" << TreeDiff(expected, after);
  EXPECT_FALSE(w.Next()) << "the window still answers";
}

// Walks to `copy` with `cell`'s fault set up, makes the copy with the Next click, and checks
// the outcome. `complete` is what the copy writes when nothing goes wrong, in `chunks` chunks.
void RunCell(const CopyCase& copy, const Cell& cell, const std::string& complete, int chunks) {
  StandInLaunchers launchers(StandInLaunchers::Which::kDosBoxAndXdgOpen);
  WizardHarness w;
  w.WriteDiskSet(MatrixDiskSet());
  ASSERT_NO_FATAL_FAILURE(WalkToTheCopy(w, copy.copy));
  const std::map<std::string, std::string> before = Tree(w);
  const int creates_before = w.faults().Calls(Op::kCreate);

  ArmedFault armed;
  ArmFault(w, copy, cell, complete, chunks, armed);
  ASSERT_TRUE(w.Next());
  platform::headless::SetPumpHook({});
  CheckStop(w, launchers, copy, cell, armed, complete, before, creates_before);
}

TEST(FaultMatrix, EveryCopyUnderEveryFaultStopsCleanAndSaysSoOnce) {
  int cells_run = 0;
  int left_out = 0;
  for (const CopyCase& copy : kCopies) {
    const std::string complete = FileBytes(copy.dest);
    const int chunks = static_cast<int>((complete.size() + kChunk - 1) / kChunk);
    for (const Cell& cell : CellsFor(copy, chunks, left_out)) {
      SCOPED_TRACE(::testing::Message()
                   << copy.what << " (" << chunks << " chunks): " << cell.what);
      ++cells_run;
      RunCell(copy, cell, complete, chunks);
    }
  }
  std::cout << "fault matrix: " << cells_run << " cells run over " << std::size(kCopies)
            << " copies; " << left_out << " combinations left out (see CellsFor)\n";
}

// ---- The image drive ---------------------------------------------------------------------
// The faults a floppy image can have, each against the same fault on a folder diskette: update
// disk 2 after disk 1 has been written, drive A: a dosdevices entry linked to an image file or
// to a folder. Both give the same boxes, beeps, step and end; the image keeps its size, holds
// no part of a failed file, and nothing outside drive A:'s medium changes.

enum class Medium { kImage, kDiskette };

struct MediumFault {
  const char* what;
  bool big_disk2;  // DISK2.BIN does not fit a 1.44 MB floppy
  bool used;       // disk 2's medium holds A:\OLD.TXT
  BoxReply reply;  // to the not-empty question
  // The fault on the image file `image`, and the same fault on a diskette.
  std::function<void(const std::string& image)> on_image;
  std::function<void(WizardHarness&)> on_diskette;
  std::vector<std::string> boxes;
  int beeps;
  int step;                                    // CurrentStep afterwards
  bool cancelled;                              // CancelRequested, and the program ended
  std::map<std::string, std::string> a_files;  // what the medium holds afterwards
};

constexpr char kNotEmpty[] =
    "Floppy drive A: is not empty.  Do you want to\rdelete ALL files from diskette and continue?";
constexpr char kNoDiskette[] = "Floppy drive A: does not have a diskette.";

struct MediumOutcome {
  std::vector<std::string> boxes;
  int beeps = 0;
  int step = 0;
  bool cancelled = false;
  bool ended = false;
  bool operator==(const MediumOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MediumOutcome& o) {
  out << "step " << o.step << ", " << o.beeps << " beeps, cancelled " << o.cancelled << ", ended "
      << o.ended << ", boxes:";
  for (const std::string& box : o.boxes) out << " [" << box << "]";
  return out;
}

// The files in the root of a medium's host file or folder, by name.
std::map<std::string, std::string> MediumFiles(Medium medium, const std::string& host) {
  std::map<std::string, std::string> files;
  if (medium == Medium::kDiskette) {
    for (const auto& item : std::filesystem::directory_iterator(host)) {
      files[item.path().filename().string()] =
          platform::testing::TempDrives::ReadHostFile(item.path().string()).value_or("?");
    }
    return files;
  }
  std::unique_ptr<platform::FileSystem> image = platform::OpenFloppyImage(host, 'A');
  platform::SearchRec rec;
  for (int s = image->FindFirst("A:\\*.*", platform::kAttrAnyFile, rec); s == 0;
       s = image->FindNext(rec)) {
    std::string bytes(static_cast<std::size_t>(rec.size), '\0');
    const int h = image->OpenRead("A:\\" + rec.name);
    image->Read(h, bytes.data(), static_cast<int>(bytes.size()));
    image->Close(h);
    files[rec.name] = bytes;
  }
  image->FindClose(rec);
  return files;
}

// Writes update disk 1 onto a blank medium, puts disk 2's medium in A:, sets the fault and
// clicks Next; checks what stays the same whatever the fault and returns the outcome.
MediumOutcome RunMediumFault(const MediumFault& f, Medium medium) {
  WizardHarness w;
  testing::SampleDiskSet set = MatrixDiskSet();
  if (f.big_disk2) set.files[1] = {{"BIG.DAT", Pattern(1'460'000, 'b')}};
  w.WriteDiskSet(set);
  const std::string root = w.drives().root();
  const auto make_medium = [&](const std::string& name, bool used) {
    const std::string host = root + "/" + name;
    if (medium == Medium::kImage) {
      EXPECT_TRUE(platform::WriteBlankFloppyImage(host));
      if (used) {
        std::unique_ptr<platform::FileSystem> image = platform::OpenFloppyImage(host, 'A');
        const int h = image->Create("A:\\OLD.TXT");
        EXPECT_EQ(image->Write(h, "old", 3), 3);
        EXPECT_TRUE(image->Close(h));
      }
    } else {
      std::filesystem::create_directory(host);
      if (used) platform::testing::TempDrives::WriteHostFile(host + "/OLD.TXT", "old");
    }
    w.drives().MapDrive('A', host);
    return host;
  };
  make_medium("disk1", false);
  w.Start();
  EXPECT_TRUE(Play(w, "NN"));  // 0, update floppies, 2, 4
  EXPECT_TRUE(w.Next());       // disk 1
  EXPECT_EQ(CurrentStep, 5);
  EXPECT_TRUE(w.BoxTexts().empty());

  const std::string disk2 = make_medium("disk2", f.used);
  if (medium == Medium::kImage) {
    f.on_image(disk2);
  } else {
    f.on_diskette(w);
  }
  std::map<std::string, std::string> before = Tree(w);
  before.erase(disk2);
  const std::uintmax_t image_size = medium == Medium::kImage && std::filesystem::exists(disk2)
                                        ? std::filesystem::file_size(disk2)
                                        : 0;
  platform::headless::QueueBoxReply(f.reply);
  w.Next();

  MediumOutcome outcome{w.BoxTexts(), platform::headless::BeepCount(), CurrentStep,
                        diskset::CancelRequested, w.Ended()};
  w.faults().ClearFaults();
  std::map<std::string, std::string> after = Tree(w);
  after.erase(disk2);
  if (medium == Medium::kDiskette) {
    std::erase_if(after, [&](const auto& item) { return item.first.starts_with(disk2 + "/"); });
    std::erase_if(before, [&](const auto& item) { return item.first.starts_with(disk2 + "/"); });
  }
  EXPECT_TRUE(after == before) << "outside drive A:" << TreeDiff(before, after);
  if (image_size != 0) {
    EXPECT_EQ(std::filesystem::file_size(disk2), image_size) << "the image changed size";
  }
  if (medium == Medium::kDiskette || platform::OpenFloppyImage(disk2, 'A')->DiskSize('A') > 0) {
    EXPECT_EQ(MediumFiles(medium, disk2), f.a_files);
  }
  return outcome;
}

TEST(FaultMatrix, TheImageDriveFailsAsADisketteDoes) {
  namespace fs = std::filesystem;
  const std::string write_box =
      "Cannot write A:\\DISK2.BIN.\rThe disk may be full or write-protected.";
  const auto read_only = [](const std::string& image) {
    fs::permissions(image, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  };
  const MediumFault faults[] = {
      {"full: a copy that does not fit",
       true,
       false,
       BoxReply::kYes,
       [](const std::string&) {},
       [](WizardHarness& w) { w.faults().FailNth(Op::kWrite, 1, "A:", Repeat::kFromThenOn); },
       {write_box},
       0,
       6,
       true,
       {}},
      {"removed between disks",
       false,
       false,
       BoxReply::kYes,
       [](const std::string& image) { fs::remove(image); },
       [](WizardHarness& w) { w.faults().RemoveMedium('A'); },
       {kNoDiskette},
       1,
       5,
       false,
       {}},
      {"replaced between disks by a used one, No to the question",
       false,
       true,
       BoxReply::kNo,
       [](const std::string&) {},
       [](WizardHarness&) {},
       {kNotEmpty},
       1,
       5,
       false,
       {{"OLD.TXT", "old"}}},
      {"read-only and empty",
       false,
       false,
       BoxReply::kYes,
       read_only,
       [](WizardHarness& w) { w.faults().WriteProtect('A'); },
       {"Cannot create A:\\DISK2.BIN."},
       0,
       6,
       true,
       {}},
      {"read-only and used, Yes to the question",
       false,
       true,
       BoxReply::kYes,
       read_only,
       [](WizardHarness& w) { w.faults().WriteProtect('A'); },
       {kNotEmpty, "Cannot delete A:\\OLD.TXT"},
       1,
       5,
       false,
       {{"OLD.TXT", "old"}}},
      {"truncated",
       false,
       false,
       BoxReply::kYes,
       [](const std::string& image) { fs::resize_file(image, platform::kFloppyImageBytes - 4096); },
       [](WizardHarness& w) { w.faults().RemoveMedium('A'); },
       {kNoDiskette},
       1,
       5,
       false,
       {}},
  };
  for (const MediumFault& f : faults) {
    SCOPED_TRACE(f.what);
    const MediumOutcome expected{f.boxes, f.beeps, f.step, f.cancelled, f.cancelled};
    MediumOutcome image;
    MediumOutcome diskette;
    {
      SCOPED_TRACE("image");
      image = RunMediumFault(f, Medium::kImage);
    }
    {
      SCOPED_TRACE("diskette");
      diskette = RunMediumFault(f, Medium::kDiskette);
    }
    EXPECT_EQ(image, expected);
    EXPECT_EQ(diskette, expected);
  }
}

}  // namespace
}  // namespace wizard
