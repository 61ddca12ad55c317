// Fuzz target: the floppy image service over arbitrary image bytes.
//
// The image is a populated diskette (files, a subfolder tree, a long-name entry, a volume label,
// hidden, system and read-only files, made once per process) with the input laid by exclusive or
// over the sectors where a diskette's structure lies, in this order (kInputSectors): the root
// folder's first sector, the first FAT sector, the data sectors the diskette's folders and files
// use, the boot sector, the second FAT's first sector, the root's second sector and the first
// FAT's second one (whose first entry spans the two). An empty input or zero bytes keep the
// diskette as it is; a short input already reaches the root's entries and the FAT's first
// chains. The rest of the image is the diskette's own bytes, mostly zero.
//
// The image's size follows the boot sector's sector count as the input leaves it (up to a
// 2.88 MB diskette's 5,760 sectors; zeros past the diskette's own bytes), so an input that
// turns the boot sector's geometry fields into another standard format's (sectors per cluster,
// root entries, sectors, media byte, sectors per FAT) makes the service read the diskette's
// bytes with that geometry. The seeds (fuzz/make_seeds.cpp) hold one such input per format.
//
// The image lives in memory without a copy of it per execution: the store reads a sector from
// the diskette's bytes, the input's bytes over it, and keeps what the service writes, sector by
// sector.
//
// Each execution inserts the image, lists every folder, reads every file, clears the whole tree
// (attributes off, files deleted, folders removed from the leaves up), then makes a folder and
// writes a file into it. The walk takes at most kMaxEntries entries, kMaxDepth folders deep, and
// reads at most kMaxReadBytes of each file, so that one execution stays short. The caps bound
// the number of calls, not what a call does: each call still takes the damaged image as it is
// (chains that loop or run across the FAT, folders that hold themselves, sizes beyond their
// chains), so a call that did not end would show as a timeout. Besides running clean under
// ASan and UBSan, it checks:
//  - no store read or write reaches past the image's size;
//  - a file written whole reads back byte for byte, with its date, and is listed;
//  - an image the service calls unreadable (DiskSize -1) gives no listing and takes no file.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_inputs.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/file_system.h"
#include "platform/files/floppy_image.h"

namespace {

using platform::FileSystem;
using platform::kFloppyImageBytes;

constexpr int kSectorBytes = fuzz::kFloppySectorBytes;
constexpr int kSectors = static_cast<int>(kFloppyImageBytes / kSectorBytes);
// The most sectors a standard diskette has (2.88 MB).
constexpr std::int64_t kMaxSectors = 5760;
constexpr int kBpbSectors = 19;  // the boot sector's sector count, 2 bytes
// Folders deeper than this are not walked: a damaged image may hold a folder within itself.
constexpr int kMaxDepth = 6;
// Entries the walk takes in all (files and folders), and bytes read of each file.
constexpr int kMaxEntries = 24;
constexpr int kMaxReadBytes = 4096;
constexpr platform::DosDateTime kDate = (20u << 9 | 5u << 5 | 20u) << 16 | (10u << 11);

constexpr const auto& kInputSectors = fuzz::kFloppyInputSectors;
// Longest input that changes anything; scripts/fuzz.sh gives it as -max_len.
constexpr std::size_t kInputBytes = kInputSectors.size() * kSectorBytes;
static_assert(kInputBytes == 9728);

// Where in the input sector s's bytes begin, or -1 when the input does not reach it.
const std::array<int, kSectors>& InputOffsets() {
  static const std::array<int, kSectors> offsets = [] {
    std::array<int, kSectors> out;
    out.fill(-1);
    for (std::size_t i = 0; i < kInputSectors.size(); ++i) {
      out[static_cast<std::size_t>(kInputSectors[i])] = static_cast<int>(i) * kSectorBytes;
    }
    return out;
  }();
  return offsets;
}

// The image: `base` with `input` laid over the input sectors, and the sectors written since.
class OverlayStore final : public platform::FloppyImageStore {
 public:
  OverlayStore(const std::string& base, std::string_view input) : base_(base), input_(input) {}

  // The boot sector's sector count, as the input and the writes leave it, in bytes.
  std::int64_t Size() override {
    unsigned char count[2];
    ReadBytes(kBpbSectors, count, 2);
    const std::int64_t sectors = count[0] | count[1] << 8;
    return std::clamp<std::int64_t>(sectors, 1, kMaxSectors) * kSectorBytes;
  }
  bool Writable() override { return true; }
  bool Read(std::int64_t offset, void* buffer, int count) override {
    CheckRange(offset, count);
    ReadBytes(offset, buffer, count);
    return true;
  }
  bool Write(std::int64_t offset, const void* buffer, int count) override {
    CheckRange(offset, count);
    const auto* in = static_cast<const unsigned char*>(buffer);
    for (std::int64_t sector = offset / kSectorBytes; sector * kSectorBytes < offset + count;
         ++sector) {
      unsigned char* bytes = Written(sector);
      if (bytes == nullptr) {
        written_.emplace_back();
        written_.back().first = sector;
        bytes = written_.back().second.data();
        ReadBytes(sector * kSectorBytes, bytes, kSectorBytes);
      }
      const std::int64_t from = std::max(offset, sector * kSectorBytes);
      const std::int64_t to = std::min(offset + count, (sector + 1) * kSectorBytes);
      std::memcpy(bytes + (from - sector * kSectorBytes), in + (from - offset),
                  static_cast<std::size_t>(to - from));
    }
    return true;
  }

 private:
  void CheckRange(std::int64_t offset, int count) {
    fuzz::Check(offset >= 0 && count >= 0 && offset + count <= Size(),
                "a store access outside the image's size");
  }
  // The sector's bytes as last written, or nullptr when it was not written.
  unsigned char* Written(std::int64_t sector) {
    for (auto& [number, bytes] : written_) {
      if (number == sector) return bytes.data();
    }
    return nullptr;
  }
  // The bytes at `offset`: written ones, else the diskette's with the input over them.
  void ReadBytes(std::int64_t offset, void* buffer, int count) {
    auto* out = static_cast<unsigned char*>(buffer);
    for (std::int64_t at = offset; at < offset + count;) {
      const std::int64_t sector = at / kSectorBytes;
      const int within = static_cast<int>(at % kSectorBytes);
      const int part =
          static_cast<int>(std::min<std::int64_t>(offset + count - at, kSectorBytes - within));
      unsigned char* to = out + (at - offset);
      if (const unsigned char* written = Written(sector); written != nullptr) {
        std::memcpy(to, written + within, static_cast<std::size_t>(part));
      } else if (at >= static_cast<std::int64_t>(base_.size())) {
        std::memset(to, 0, static_cast<std::size_t>(part));
      } else {
        std::memcpy(to, base_.data() + at, static_cast<std::size_t>(part));
        const int from = InputOffsets()[static_cast<std::size_t>(sector)];
        if (from >= 0) {
          const auto first = static_cast<std::size_t>(from + within);
          const std::size_t last = std::min(input_.size(), first + static_cast<std::size_t>(part));
          for (std::size_t i = first; i < last; ++i) {
            to[i - first] ^= static_cast<unsigned char>(input_[i]);
          }
        }
      }
      at += part;
    }
  }
  const std::string& base_;
  std::string_view input_;
  // An execution writes a few dozen sectors: a list is enough.
  std::deque<std::pair<std::int64_t, std::array<unsigned char, kSectorBytes>>> written_;
};

// A diskette with something of everything on it, written through the service.
std::string MakeBase() {
  std::string image = platform::BlankFloppyImage();
  std::memcpy(image.data() + 39, "SER#", 4);  // a serial of its own, the same in every run
  {
    OverlayStore* store = nullptr;
    auto owned = std::make_unique<OverlayStore>(image, std::string_view());
    store = owned.get();
    std::unique_ptr<FileSystem> files = platform::OpenFloppyImage(std::move(owned), 'A');
    auto write = [&](const char* path, std::size_t bytes, int attr) {
      const int handle = files->Create(path);
      std::string data(bytes, '\0');
      for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>('a' + i % 23);
      files->Write(handle, data.data(), static_cast<int>(data.size()));
      files->SetFileDate(handle, kDate);
      files->Close(handle);
      files->SetAttr(path, attr);
    };
    files->CreateDir("A:\\SUB");
    files->CreateDir("A:\\SUB\\DEEPER");
    write("A:\\INSTALL.EXE", 1500, platform::kAttrArchive);
    write("A:\\HIDDEN.SYS", 10, platform::kAttrHidden | platform::kAttrSystem);
    write("A:\\READ.ME", 700, platform::kAttrReadOnly);
    write("A:\\SUB\\DEEPER\\DATA.BIN", 2100, platform::kAttrArchive);
    std::string written(image.size(), '\0');
    store->Read(0, written.data(), static_cast<int>(written.size()));
    image = std::move(written);
  }
  // A volume label and a long-name entry, as other systems write them: slots 7 and 8 of the
  // root, which the five entries above leave free.
  unsigned char* root = reinterpret_cast<unsigned char*>(image.data()) + 19 * kSectorBytes;
  std::memcpy(root + 7 * 32, "TABRIVANT  ", 11);
  root[7 * 32 + 11] = platform::kAttrVolume;
  unsigned char* lfn = root + 8 * 32;
  lfn[0] = 0x41;
  for (int i = 0; i < 5; ++i) lfn[1 + 2 * i] = static_cast<unsigned char>("Long."[i]);
  lfn[11] = 0x0F;
  lfn[13] = 0x12;
  return image;
}

// Lists `folder` and what it holds, reading each file; adds the files and folders found (each
// folder after what it holds) until they number kMaxEntries.
void Walk(FileSystem& files, const std::string& folder, int depth,
          std::vector<std::string>& files_found, std::vector<std::string>& folders_found) {
  platform::SearchRec rec;
  std::vector<platform::SearchRec> entries;
  for (int code = files.FindFirst(folder + "*.*", platform::kAttrAnyFile, rec); code == 0;
       code = files.FindNext(rec)) {
    entries.push_back(rec);
  }
  files.FindClose(rec);
  for (const platform::SearchRec& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    if (std::ssize(files_found) + std::ssize(folders_found) >= kMaxEntries) return;
    const std::string path = folder + entry.name;
    if ((entry.attr & platform::kAttrDirectory) != 0) {
      if (depth < kMaxDepth) Walk(files, path + "\\", depth + 1, files_found, folders_found);
      folders_found.push_back(path);
    } else {
      files_found.push_back(path);
      const int handle = files.OpenRead(path);
      if (handle >= 0) {
        char buffer[kMaxReadBytes / 2];
        for (int read = 0; read < kMaxReadBytes && files.Read(handle, buffer, sizeof buffer) > 0;
             read += static_cast<int>(sizeof buffer)) {
        }
        files.Close(handle);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string base = MakeBase();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<FileSystem> files =
      platform::OpenFloppyImage(std::make_unique<OverlayStore>(base, input), 'A');
  const bool readable = files->DiskSize('A') > 0;

  std::vector<std::string> found_files;
  std::vector<std::string> found_folders;
  Walk(*files, "A:\\", 0, found_files, found_folders);
  fuzz::Check(readable || (found_files.empty() && found_folders.empty()),
              "an unreadable diskette listed entries");
  // Clear what the walk found: it gave each folder after what it holds.
  for (const std::string& path : found_files) {
    files->SetAttr(path, 0);
    files->DeleteFile(path);
  }
  for (const std::string& path : found_folders) {
    files->SetAttr(path, platform::kAttrDirectory);
    files->RemoveDir(path);
  }

  // A folder and a file in it; what is written whole into a folder made anew reads back (in an
  // existing one, the damaged image may share its clusters with other entries).
  const bool made = files->CreateDir("A:\\NEW");
  std::string bytes(3000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + size);
  const int handle = files->Create("A:\\NEW\\FILE.BIN");
  fuzz::Check(readable || handle < 0, "an unreadable diskette took a file");
  if (handle < 0) return 0;
  const bool written = files->Write(handle, bytes.data(), static_cast<int>(bytes.size())) ==
                           static_cast<int>(bytes.size()) &&
                       files->SetFileDate(handle, kDate);
  files->Close(handle);
  if (!written || !made) return 0;
  const int reader = files->OpenRead("A:\\NEW\\FILE.BIN");
  fuzz::Check(reader >= 0, "a file written cannot be opened");
  std::string back(bytes.size() + 1, '\0');
  const int got = files->Read(reader, back.data(), static_cast<int>(back.size()));
  fuzz::Check(got == static_cast<int>(bytes.size()) &&
                  std::memcmp(back.data(), bytes.data(), bytes.size()) == 0,
              "a file written does not read back");
  fuzz::Check(files->GetFileDate(reader) == kDate, "a file written lost its date");
  files->Close(reader);
  platform::SearchRec rec;
  fuzz::Check(files->FindFirst("A:\\NEW\\FILE.BIN", platform::kAttrAnyFile, rec) == 0 &&
                  rec.size == static_cast<std::int64_t>(bytes.size()),
              "a file written is not listed with its size");
  files->FindClose(rec);
  return 0;
}
