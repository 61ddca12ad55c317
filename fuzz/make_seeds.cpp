// Writes the seed inputs of the fuzz targets, built with the project's own disk-set writer and
// configuration record, in the layouts of fuzz/fuzz_inputs.h:
//
//   tabrivant-fuzz-seeds OUT_DIR
//
// makes OUT_DIR/archive, OUT_DIR/extract, OUT_DIR/config and OUT_DIR/floppy-image and writes one
// file per seed.
// Sound disk sets, and the edges the readers must handle: markers on both sides of the scan's
// limits, short and mismatched volume headers, names that leave the folder, negative and
// overlong sizes, a date of -1, truncated tails; CS.CFG files on both sides of each defaults
// limit; for the floppy image, one input per standard diskette format that turns the boot
// sector's geometry fields into that format's. Exits 1 when a seed cannot be built or written.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "config/scoring_config.h"
#include "diskset/archive.h"
#include "diskset/writer.h"
#include "fuzz/fuzz_inputs.h"
#include "platform/files/floppy_image.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using diskset::InstallerLayout;
using diskset::MakeHeader;
using diskset::StreamImage;

constexpr char kVersion[] = "5.0";
// A DOS program's first bytes: an MZ header is all the readers ever see of the stub.
constexpr std::string_view kStub = "MZ\x20\x00\x01\x00\x00\x00\x02\x00\x10\x00\xff\xff"sv;

bool failed = false;

void Write(const fs::path& dir, const std::string& name, const std::string& bytes) {
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
    failed = true;
  }
}

// The bytes of DISK1.EXE from `from` on, as the inputs carry them (zeros before).
std::string From(const StreamImage& image, std::size_t from) {
  return from < image.bytes().size() ? image.bytes().substr(from) : std::string();
}

// A small sound disk set from the packer: everything fits DISK1.EXE.
diskset::PackResult SoundSet() {
  diskset::PackInput input;
  input.version = kVersion;
  input.stub = std::string(kStub);
  input.files = {{"SCORE.OVR", "overlay bytes"},
                 {"QORM3.EXE", "MZ program"},
                 {"README.TXT", "Tabrivant 5.0\r\n"},
                 {"EMPTY.DAT", ""}};
  diskset::PackResult result = diskset::PackDiskSet(input);
  if (!result.ok) {
    std::fprintf(stderr, "cannot pack the sound set: %s\n", result.error.c_str());
    failed = true;
  }
  return result;
}

// DISK2.BIN-style streams with the entries the extraction must pass over or stop at.
StreamImage HostileNames() {
  StreamImage image = StreamImage::Volume(kVersion);
  for (std::string_view name : {"..\\UP.TXT", "../UP.TXT", "\\ROOT.TXT", "/ROOT.TXT", "C:DRIVE.TXT",
                                "C:\\ROOT.TXT", "SUB\\..\\..\\X", ".\\..\\X", "CON", "nul.txt",
                                "LPT1 .DAT", "TRAIL. .", "\x80\xE9.TXT", "OK.TXT"}) {
    image.Add(name, "x");
  }
  image.Add(std::string_view("NUL\0X", 5), "x");
  return image;
}

void ArchiveSeeds(const fs::path& dir, const diskset::PackResult& sound) {
  using fuzz::ArchiveInput;
  auto seed = [&](const std::string& name, ArchiveInput input) {
    Write(dir, name, fuzz::EncodeArchiveInput(input));
  };
  const StreamImage disk2 = StreamImage::Volume(kVersion);
  const StreamImage disk3 = StreamImage::Volume(kVersion).Add("TOURN.DAT", "t");

  // Placement 1 with fine offset 128 puts the input's bytes at 58000.
  ArchiveInput at_58000;
  at_58000.placement = 1;
  at_58000.fine = 128;
  at_58000.disk1 = sound.disks[0].substr(diskset::kFirstScanOffset);
  at_58000.disk2 = sound.disks[1];
  at_58000.disk3 = sound.disks[2];
  seed("sound-set", at_58000);

  auto installer_at = [&](std::int32_t marker) {
    InstallerLayout layout;
    layout.marker_offset = marker;
    return StreamImage::Installer(kStub, kVersion, layout).Add("SCORE.OVR", "o");
  };
  auto placed = [&](std::int32_t marker, std::uint8_t placement, std::uint8_t fine) {
    ArchiveInput input;
    input.placement = placement;
    input.fine = fine;
    input.disk1 = From(installer_at(marker), input.Disk1Offset());
    input.disk2 = disk2.bytes();
    input.disk3 = disk3.bytes();
    return input;
  };
  // A marker across the end of the first window (58000 to 62095), found in the second.
  seed("marker-across-windows", placed(62090, 2, 131));
  // The last offset a marker may start at, and one past it.
  seed("marker-last-offset", placed(diskset::kLastMarkerOffset, 3, 0));
  seed("marker-past-last-offset", placed(diskset::kLastMarkerOffset + 1, 3, 0));
  // A marker that starts before 58000 and ends after it is not searched.
  seed("marker-across-first-offset", placed(diskset::kFirstScanOffset - 5, 0, 226));

  ArchiveInput input = at_58000;
  input.disk2 = StreamImage::Volume("5.1").bytes();
  seed("disk2-other-version", input);
  input.disk2 = disk2.bytes().substr(0, diskset::kHeaderLength - 1);
  seed("disk2-short", input);
  input.disk2 = StreamImage::Raw("").AddHeader(MakeHeader("", 0, 0, "5.0123456")).bytes();
  seed("disk2-version-too-long", input);
  input = at_58000;
  input.has_disk2 = false;
  seed("disk2-missing", input);
  input = at_58000;
  input.has_disk3 = false;
  seed("disk3-missing", input);
  input = at_58000;
  input.disk3 = StreamImage::Volume("5.0X").bytes();
  seed("disk3-longer-version", input);
  input = at_58000;
  input.disk1 = input.disk1.substr(0, diskset::kMarkerLength + 20);
  seed("disk1-ends-in-volume-header", input);
  input = at_58000;
  input.has_disk1 = false;
  seed("disk1-missing", input);
  input = at_58000;
  input.disk1 = StreamImage::Raw(std::string(kStub))
                    .AddBytes(diskset::kArchiveMarker)
                    .AddHeader(MakeHeader("", 0, 0, "VERSION-TOO-LONG"))
                    .bytes();
  seed("disk1-version-too-long", input);
}

void ExtractSeeds(const fs::path& dir, const diskset::PackResult& sound) {
  using fuzz::ExtractInput;
  auto seed = [&](const std::string& name, int set, std::string bytes, bool read_only = false) {
    ExtractInput input;
    input.set = set;
    input.read_only = read_only;
    input.fine = 128;  // with set 1: bytes from 58000 on
    input.bytes = std::move(bytes);
    Write(dir, name, fuzz::EncodeExtractInput(input));
  };
  seed("sound-disk1", 1, sound.disks[0].substr(diskset::kFirstScanOffset));
  seed("sound-disk2", 2, StreamImage::Volume(kVersion).Add("PLAYERS.DAT", "p").bytes());
  seed("hostile-names", 2, HostileNames().bytes());
  seed("sizes-and-dates", 3,
       StreamImage::Volume(kVersion)
           .Add("EMPTY.DAT", "")
           .Add("NODATE.DAT", "d", 0)
           .AddHeader(MakeHeader("BADDATE.DAT", 1, -1, kVersion))
           .AddBytes("b")
           .bytes());
  seed("negative-size", 2,
       StreamImage::Volume(kVersion)
           .AddHeader(MakeHeader("BACK.DAT", -62, 0, kVersion))
           .Add("AFTER.DAT", "a")
           .bytes());
  seed("size-past-end", 2,
       StreamImage::Volume(kVersion)
           .AddHeader(MakeHeader("LONG.DAT", 0x7FFFFFFF, 0, kVersion))
           .AddBytes("some bytes")
           .bytes());
  seed("truncated-tail", 2,
       StreamImage::Volume(kVersion).Add("A.DAT", "a").AddBytes("partial header").bytes());
  seed("empty-name", 2, StreamImage::Volume(kVersion).Add("", "e").Add("B.DAT", "b").bytes());
  seed("read-only-twice", 2,
       StreamImage::Volume(kVersion).Add("SAME.DAT", "1").Add("same.dat", "2").bytes(), true);
  InstallerLayout hostile_head;
  hostile_head.head_name = "..\\INSTALL.EXE";
  hostile_head.head_size = 0;
  seed("hostile-head-entry", 1,
       From(StreamImage::Installer(kStub, kVersion, hostile_head).Add("NEXT.DAT", "n"),
            diskset::kFirstScanOffset));
}

void ConfigSeeds(const fs::path& dir) {
  // A record with every field set, cleared ranges included, and over-long folder texts.
  config::ScoringConfigRecord record;
  record.bytes().fill(0xA5);
  record.SetShortText(config::kDatabaseFolder, "C:\\SCORES\\DBASE\\");
  record.SetShortText(config::kGameFileFolder, "C:\\SCORES\\GAMES\\");
  record.SetShortText(config::kPlayerFolder, "C:\\SCORES\\PLAYERS\\");
  record.SetShortText(config::kTournamentFolder, "C:\\SCORES\\TOURN\\");
  record.SetByte(config::kUseTournamentFolder, 0);
  const std::string full(reinterpret_cast<const char*>(record.bytes().data()), config::kRecordSize);
  Write(dir, "missing-or-empty", "");
  for (int size : {1, 41, 350, 351, 511, 512, 521, 522}) {
    Write(dir, "size-" + std::to_string(size), full.substr(0, size));
  }
  Write(dir, "longer-than-record", full + std::string(fuzz::kMaxConfigInput - full.size(), 'x'));

  config::ScoringConfigRecord tournament = record;
  tournament.SetByte(config::kUseTournamentFolder, 1);
  tournament.SetByte(config::kTournamentFolder, 60);  // above 40: cut on the copy
  tournament.SetByte(config::kPlayerFolder, 0);
  tournament.SetByte(config::kSecondPlayerFolder, 0);
  Write(dir, "tournament-long-empty-players",
        std::string(reinterpret_cast<const char*>(tournament.bytes().data()), config::kRecordSize));
}

}  // namespace

// The floppy target lays its input by exclusive or over a 1.44 MB diskette: each seed turns the
// boot sector's geometry fields (bytes 11 to 29) into those of another format.
void FloppySeeds(const fs::path& dir) {
  static const struct {
    const char* name;
    platform::FloppyFormat format;
  } formats[] = {
      {"geometry-360k", platform::FloppyFormat::k360K},
      {"geometry-720k", platform::FloppyFormat::k720K},
      {"geometry-1200k", platform::FloppyFormat::k1200K},
      {"geometry-2880k", platform::FloppyFormat::k2880K},
  };
  const std::string diskette = platform::BlankFloppyImage();
  for (const auto& f : formats) {
    const std::string other = platform::BlankFloppyImage(f.format);
    std::string input(fuzz::kFloppyBootInput + 30, '\0');
    for (std::size_t i = 11; i < 30; ++i) {
      input[fuzz::kFloppyBootInput + i] = static_cast<char>(diskette[i] ^ other[i]);
    }
    Write(dir, f.name, input);
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const fs::path out(argv[1]);
  std::error_code ec;
  for (const char* target : {"archive", "extract", "config", "floppy-image"}) {
    fs::create_directories(out / target, ec);
    if (ec) {
      std::fprintf(stderr, "cannot make %s\n", (out / target).c_str());
      return 1;
    }
  }
  const diskset::PackResult sound = SoundSet();
  if (sound.ok) {
    ArchiveSeeds(out / "archive", sound);
    ExtractSeeds(out / "extract", sound);
  }
  ConfigSeeds(out / "config");
  FloppySeeds(out / "floppy-image");
  return failed ? 1 : 0;
}
