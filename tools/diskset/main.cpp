// tabrivant-diskset: writes, lists, verifies and extracts disk sets on the host.
//
//   pack --version V --stub FILE --out DIR [FILE...]   write DISK1.EXE, DISK2.BIN, DISK3.BIN
//   list FILE                                          the entries of one disk-set file
//   verify DIR                                         the start-up checks and every stream
//   extract DIR DEST                                   what the setup unpacks, into DEST
//   floppies [--update] DIR OUTDIR                     DISK1.IMG..DISK3.IMG of the floppies
//   --help, --version
//
// Exit status: 0 done, 1 the work failed, 2 bad usage. Messages go to standard error.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "diskset/archive.h"
#include "diskset/copy.h"
#include "diskset/dos_date.h"
#include "diskset/extract.h"
#include "diskset/floppy_layout.h"
#include "diskset/inspect.h"
#include "diskset/state.h"
#include "diskset/writer.h"
#include "host_drives.h"
#include "platform/files/drive_table.h"
#include "platform/files/file_system.h"
#include "platform/files/floppy_image.h"
#include "platform/files/host_path.h"
#include "platform/widgets/ui.h"
#include "platform/widgets/ui_headless.h"
#include "tabrivant_version.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;
// Whether "/?" and "/HELP" ask for the usage: on Windows (CMake sets it).
constexpr bool kSlashHelp = TABRIVANT_SLASH_HELP;

constexpr char kUsage[] =
    "usage: tabrivant-diskset COMMAND ...\n"
    "\n"
    "  pack --version V --stub FILE --out DIR [FILE...]\n"
    "      Writes DIR/DISK1.EXE, DIR/DISK2.BIN and DIR/DISK3.BIN: the stub (the DOS\n"
    "      installer, the head entry INSTALL.EXE) and the files, spread in the order given\n"
    "      so that each disk-set file fits on its 1.44 MB update floppy and the files it\n"
    "      unpacks to fit on its 1.44 MB full installation floppy.\n"
    "  list FILE\n"
    "      Prints the version and one line per entry: name, size, date and time, offset of\n"
    "      its data; entries that extraction passes over are marked.\n"
    "  verify DIR\n"
    "      Runs the setup's start-up checks on the disk set in DIR and walks every stream;\n"
    "      names each fault.\n"
    "  extract DIR DEST\n"
    "      Extracts sets 1, 2 and 3 of the disk set in DIR into DEST, as the setup does.\n"
    "  floppies [--update] DIR OUTDIR\n"
    "      Writes OUTDIR/DISK1.IMG to DISK3.IMG, 1.44 MB FAT12 images of the three full\n"
    "      installation floppies (with --update: the update floppies) of the disk set in DIR,\n"
    "      as the setup writes them to drive A:.\n"
    "  --help, --version\n"
    "      Prints this text, or the program's version.\n"
    "\n"
    "Exit status: 0 done, 1 the work failed, 2 bad usage.\n";

int BadUsage(const std::string& why) {
  std::cerr << "tabrivant-diskset: " << why << "\n\n" << kUsage;
  return kBadUsage;
}

int Failed(const std::string& why) {
  std::cerr << "tabrivant-diskset: " << why << "\n";
  return kFailed;
}

// A host file's last write time as an MS-DOS date in local time (kDefaultEntryDate when there is
// none).
std::int32_t DosDateOf(std::time_t written) {
  const std::tm* local = written >= 0 ? std::localtime(&written) : nullptr;
  return local != nullptr ? diskset::DosDateFromTm(*local) : diskset::kDefaultEntryDate;
}

std::string DateText(std::int32_t date) {
  if (date == 0) return "(none)             ";
  const platform::DosDateFields p = platform::UnpackDosDateTime(date);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return text;
}

// Writes the three files of the set into the host folder `out` (as CommandLineFolder gives
// it): each is made whole under a scratch name of its own beside its final name, new and never
// through a link, and only then renamed over the final name (a link there is replaced, not
// followed). A failure leaves no scratch file; `why` names the file or folder, the cause and
// what was already replaced.
bool WriteSet(const std::string& out, const diskset::PackResult& packed, std::string& why) {
  using Status = platform::HostImageResult::Status;
  std::string scratch[diskset::kDiskSetFileCount];
  const auto discard = [&scratch] {
    for (std::string& path : scratch) {
      if (!path.empty()) platform::RemoveHostFile(path);
      path.clear();
    }
  };
  for (int n = 1; n <= diskset::kDiskSetFileCount; ++n) {
    const std::string name = diskset::DiskSetFileName(n);
    const platform::HostImageResult made =
        platform::MakeScratchHostFile(out, name, packed.disks[n - 1], scratch[n - 1]);
    if (!made.ok()) {
      scratch[n - 1].clear();  // nothing of it is left, and the name may be another's
      discard();
      why = (made.status == Status::kCannotWriteFolder
                 ? "cannot write in the folder " + out
                 : "cannot write " + platform::HostFileIn(out, name)) +
            ": " + made.cause + "; nothing written";
      return false;
    }
  }
  std::string replaced;
  for (int n = 1; n <= diskset::kDiskSetFileCount; ++n) {
    const std::string name = diskset::DiskSetFileName(n);
    const std::string target = platform::HostFileIn(out, name);
    const platform::HostImageResult moved = platform::ReplaceHostFile(scratch[n - 1], target);
    if (!moved.ok()) {
      discard();
      why = "cannot write " + target + ": " + moved.cause +
            (replaced.empty() ? "; nothing written" : "; only " + replaced + " written");
      return false;
    }
    scratch[n - 1].clear();
    replaced += (replaced.empty() ? "" : " and ") + name;
  }
  return true;
}

int Pack(const std::vector<std::string>& args) {
  std::optional<std::string> version, stub, out;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::optional<std::string>& slot) {
      if (i + 1 >= args.size()) return false;
      slot = args[++i];
      return true;
    };
    if (a == "--version") {
      if (!value(version)) return BadUsage("--version needs a value");
    } else if (a == "--stub") {
      if (!value(stub)) return BadUsage("--stub needs a file");
    } else if (a == "--out") {
      if (!value(out)) return BadUsage("--out needs a folder");
    } else if (a.rfind("--", 0) == 0) {
      return BadUsage("unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (!version || !stub || !out) return BadUsage("pack needs --version, --stub and --out");
  if (version->size() > static_cast<std::size_t>(diskset::kVersionCapacity)) {
    return BadUsage("the version \"" + *version + "\" is longer than 8 characters");
  }

  diskset::PackInput input;
  input.version = *version;
  std::string why;
  std::optional<platform::CommandLineFile> read = platform::ReadCommandLineFile(*stub, why);
  if (!read) return Failed("cannot read the stub " + *stub + ": " + why);
  input.stub = std::move(read->bytes);
  input.stub_date = DosDateOf(read->written);
  for (const std::string& f : files) {
    read = platform::ReadCommandLineFile(f, why);
    if (!read) return Failed("cannot read " + f + ": " + why);
    input.files.push_back(
        {fs::path(f).filename().string(), std::move(read->bytes), DosDateOf(read->written)});
  }
  const diskset::PackResult packed = diskset::PackDiskSet(input);
  if (!packed.ok) return Failed(packed.error + "; nothing written");
  const std::string folder = platform::CommandLineFolder(*out, platform::MissingFolder::kMake, why);
  if (folder.empty()) return Failed(why + "; nothing written");
  if (!WriteSet(folder, packed, why)) return Failed(why);
  for (int n = 1; n <= 3; ++n) {
    std::cerr << diskset::DiskSetFileName(n) << ": " << packed.disks[n - 1].size() << " bytes, "
              << packed.entry_counts[n - 1] + (n == 1 ? 1 : 0) << " entries\n";
  }
  return kDone;
}

int List(const std::vector<std::string>& args) {
  if (args.size() != 1) return BadUsage("list needs one FILE");
  const fs::path file(args[0]);
  tool::HostDrives drives;
  const std::string dir = drives.Map('S', file.has_parent_path() ? file.parent_path() : ".");
  if (dir.empty()) return Failed("cannot map the folder of " + file.string());
  // Through the file services, which reach the names the command line spelled (on Windows a
  // short name or an alias of the program's own).
  const int attributes = platform::Files().GetAttr(dir + file.filename().string());
  if (attributes < 0 || (attributes & platform::kAttrDirectory) != 0) {
    return Failed("no such file " + file.string());
  }
  // A file read from its start unless it is an installer (DISK1.EXE, any .EXE).
  std::string upper = file.filename().string();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool installer = upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".EXE") == 0;
  const diskset::InspectedFile info = diskset::InspectStreamFile(
      dir + file.filename().string(),
      installer ? diskset::StreamStart::kAfterMarker : diskset::StreamStart::kAtStart);

  std::cout << file.string() << "\n";
  if (info.marker_offset >= 0) std::cout << "marker at offset " << info.marker_offset << "\n";
  if (info.has_volume) {
    std::cout << "version \"" << info.volume.version() << "\"";
    if (info.volume.version_length() > diskset::kVersionCapacity) {
      std::cout << " (length byte " << info.volume.version_length() << ")";
    }
    std::cout << "\n";
    std::printf("%-12s %11s  %-19s  %10s\n", "name", "size", "date", "offset");
    std::fflush(stdout);
    for (const diskset::InspectedEntry& e : info.entries) {
      std::printf("%-12s %11d  %s  %10lld%s\n", e.name.c_str(), e.size, DateText(e.date).c_str(),
                  static_cast<long long>(e.data_offset), e.passed_over ? "  passed over" : "");
    }
    std::fflush(stdout);
  }
  for (const std::string& fault : info.faults) std::cerr << drives.HostText(fault) << "\n";
  return info.has_volume ? kDone : kFailed;
}

int Verify(const std::vector<std::string>& args) {
  if (args.size() != 1) return BadUsage("verify needs one DIR");
  std::string why;
  const std::string set_dir =
      platform::CommandLineFolder(args[0], platform::MissingFolder::kRefuse, why);
  if (set_dir.empty()) return Failed(why);
  tool::HostDrives drives;
  const std::string dir = drives.Map('S', set_dir);
  if (dir.empty()) return Failed("cannot map the folder " + args[0]);

  // The start-up checks, as the setup runs them; their boxes land in the headless log.
  platform::headless::Reset();
  diskset::ResetState();
  diskset::SourceDir = dir;
  diskset::LocateFirstEntry();
  diskset::ValidateDiskSet();
  int faults = 0;
  for (const platform::headless::LogEntry& box : platform::headless::Boxes()) {
    std::cerr << "start-up check: " << drives.HostText(box.text) << "\n";
    ++faults;
  }

  const diskset::InspectedSet set = diskset::InspectDiskSet(dir);
  for (const std::string& fault : set.faults) {
    std::cerr << drives.HostText(fault) << "\n";
    ++faults;
  }
  if (faults == 0) {
    int entries = 0;
    for (const auto& f : set.files) entries += static_cast<int>(f.entries.size());
    std::cerr << "sound: version \"" << diskset::SetVersion << "\", " << entries << " entries\n";
  }
  return faults == 0 ? kDone : kFailed;
}

int Extract(const std::vector<std::string>& args) {
  if (args.size() != 2) return BadUsage("extract needs DIR and DEST");
  std::string why;
  const std::string set_dir =
      platform::CommandLineFolder(args[0], platform::MissingFolder::kRefuse, why);
  if (set_dir.empty()) return Failed(why);
  const std::string dest_dir =
      platform::CommandLineFolder(args[1], platform::MissingFolder::kMake, why);
  if (dest_dir.empty()) return Failed(why);
  tool::HostDrives drives;
  const std::string source = drives.Map('S', set_dir);
  const std::string dest = drives.Map('T', dest_dir);
  if (source.empty() || dest.empty()) return Failed("cannot map the folders");

  // Files the extraction would skip without a word are named here first.
  const diskset::InspectedSet set = diskset::InspectDiskSet(source);
  bool unusable = false;
  for (const diskset::InspectedFile& f : set.files) {
    if (!f.exists || (f.n == 1 && f.marker_offset < 0)) unusable = true;
    for (const diskset::InspectedEntry& e : f.entries) {
      if (e.passed_over) {
        std::cerr << "passing over \"" << e.name << "\" in " << drives.HostPathOf(f.path)
                  << ": its name leaves the destination folder or names a device\n";
      }
    }
  }
  if (unusable) {
    for (const std::string& fault : set.faults) std::cerr << drives.HostText(fault) << "\n";
    return Failed("the disk set is incomplete; nothing extracted");
  }

  diskset::ResetState();
  diskset::SourceDir = source;
  // One line per entry, flushed by the stream's buffer rather than per line: a write per entry
  // to a pipe costs as much as a file's own calls. Errors go to std::cerr, which flushes
  // std::cout first, so the lines keep their order.
  diskset::SetStatusLineHook([](const std::string& text) {
    if (!text.empty()) std::cout << text << '\n';
  });
  for (int n = 1; n <= diskset::kDiskSetFileCount; ++n) diskset::ExtractArchive(n, dest);
  diskset::SetStatusLineHook(nullptr);
  std::cout.flush();

  if (const auto& failure = diskset::LastCopyFailure()) {
    return Failed("cannot copy " + drives.HostPathOf(failure->source) + " to " +
                  drives.HostPathOf(failure->dest) + ": " +
                  std::string(diskset::CopyResultText(failure->result)) +
                  "; the extraction stopped there");
  }
  if (diskset::CancelRequested) return Failed("the extraction stopped");
  return kDone;
}

// What kept an image from being made or put in place, naming the file or folder and the cause.
std::string HostImageFailureText(const platform::HostImageResult& result) {
  switch (result.status) {
    case platform::HostImageResult::Status::kCannotWriteFolder:
      return "cannot make an image in the folder " + result.where + ": " + result.cause;
    case platform::HostImageResult::Status::kOk:
    case platform::HostImageResult::Status::kNotAFile:
    case platform::HostImageResult::Status::kCannotWriteFile:
      break;
  }
  return "cannot write " + result.where + ": " + result.cause;
}

int Floppies(std::vector<std::string> args) {
  const auto update = std::find(args.begin(), args.end(), "--update");
  const diskset::FloppyKind kind =
      update != args.end() ? diskset::FloppyKind::kUpdate : diskset::FloppyKind::kFull;
  if (update != args.end()) args.erase(update);
  if (args.size() != 2) return BadUsage("floppies needs DIR and OUTDIR");
  // The folders in the spelling the image calls take (on Windows, names outside the code page
  // by their short names or aliases, a new folder made with its real name).
  std::string why;
  const std::string set_dir =
      platform::CommandLineFolder(args[0], platform::MissingFolder::kRefuse, why);
  if (set_dir.empty()) return Failed(why);
  const std::string out = platform::CommandLineFolder(args[1], platform::MissingFolder::kMake, why);
  if (out.empty()) return Failed(why);
  tool::HostDrives drives;
  const std::string source = drives.Map('S', set_dir);
  const std::string work = drives.Map('T', out);
  if (source.empty() || work.empty()) return Failed("cannot map the folders");

  const diskset::InspectedSet set = diskset::InspectDiskSet(source);
  bool unusable = false;
  for (const diskset::InspectedFile& f : set.files) {
    if (!f.exists || (f.n == 1 && f.marker_offset < 0)) unusable = true;
  }
  if (unusable) {
    for (const std::string& fault : set.faults) std::cerr << drives.HostText(fault) << "\n";
    return Failed("the disk set is incomplete; no image written");
  }

  diskset::ResetState();
  diskset::SourceDir = source;
  diskset::LocateFirstEntry();  // SetVersion, for the marker files
  const std::string marker = work + ".DISK.partial";
  if (kind == diskset::FloppyKind::kFull) diskset::WriteDiskMarker(marker);
  diskset::SetStatusLineHook([](const std::string& text) {
    if (!text.empty()) std::cout << text << std::endl;
  });
  // Each image is written under a scratch name beside its final name and renamed over it once
  // its disk is complete.
  int result = kDone;
  for (int n = 1; n <= diskset::kDiskSetFileCount && result == kDone; ++n) {
    const std::string name = "DISK" + std::to_string(n) + ".IMG";
    std::string scratch;
    const std::string image = platform::HostFileIn(out, name);
    platform::HostImageResult made = platform::MakeScratchFloppyImage(out, name, scratch);
    if (made.status == platform::HostImageResult::Status::kCannotWriteFile) made.where = image;
    if (!made.ok()) {
      result = Failed(HostImageFailureText(made));
      break;
    }
    platform::InsertDrive('A', platform::OpenFloppyImage(scratch, 'A'));
    std::cout << name << std::endl;
    diskset::WriteFloppy(n, kind, marker, "A:\\");
    platform::EjectDrive('A');
    if (const auto& failure = diskset::LastCopyFailure()) {
      result =
          Failed("cannot copy " + drives.HostPathOf(failure->source) + " to " + name + " (" +
                 failure->dest + "): " + std::string(diskset::CopyResultText(failure->result)) +
                 "; the files of a floppy must fit 1.44 MB");
    } else if (diskset::CancelRequested) {
      result = Failed("writing " + name + " stopped");
    } else if (const platform::HostImageResult moved = platform::ReplaceHostFile(scratch, image);
               !moved.ok()) {
      result = Failed(HostImageFailureText(moved));
    }
    if (result != kDone) platform::RemoveHostFile(scratch);
  }
  diskset::SetStatusLineHook(nullptr);
  platform::RemoveHostFile(platform::HostFileIn(out, ".DISK.partial"));
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = platform::CommandLineArguments(argc, argv);
  if (args.empty()) return BadUsage("no command given");
  const std::string command = args.front();
  args.erase(args.begin());
  const bool help = command == "--help" || command == "-h" || command == "help" ||
                    (kSlashHelp && app::IsSlashHelp(command)) ||
                    std::find(args.begin(), args.end(), "--help") != args.end();
  if (help) {
    std::cout << kUsage;
    return kDone;
  }
  if (command == "--version") {
    std::cout << "tabrivant-diskset " << kTabrivantVersion << "\n";
    return kDone;
  }
  if (command == "pack") return Pack(args);
  if (command == "list") return List(args);
  if (command == "verify") return Verify(args);
  if (command == "extract") return Extract(args);
  if (command == "floppies") return Floppies(args);
  return BadUsage("unknown command \"" + command + "\"");
}
