// Fuzz target: the floppy image service over arbitrary image bytes.
//
// The image is a populated diskette (files, a subfolder tree, a long-name entry, a volume label,
// hidden, system and read-only files, made once per process) with the input laid over its start
// by exclusive or: an empty input or zero bytes keep it as it is, any other byte changes it, so
// that the boot sector, both FATs, the root folder and the first data clusters are all open to
// the fuzzer. The image lives in memory: the store reads the input's bytes and keeps what the
// service writes, sector by sector.
//
// Each execution inserts the image, lists every folder, reads every file, clears the whole tree
// (attributes off, files deleted, folders removed from the leaves up), then makes a folder and
// writes a file into it. Besides running clean under ASan and UBSan, it checks:
//  - no store read or write reaches past the image's 1,474,560 bytes;
//  - a file written whole reads back byte for byte, with its date, and is listed;
//  - an image the service calls unreadable (DiskSize -1) gives no listing and takes no file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/files/file_system.h"
#include "platform/files/floppy_image.h"

namespace {

using platform::FileSystem;
using platform::kFloppyImageBytes;

constexpr int kSectorBytes = 512;
// Folders deeper than this are not walked: a damaged image may hold a folder within itself.
constexpr int kMaxDepth = 6;
constexpr platform::DosDateTime kDate = (20u << 9 | 5u << 5 | 20u) << 16 | (10u << 11);

// The image: `base` with `input` laid over its start by exclusive or, and the sectors written.
class OverlayStore final : public platform::FloppyImageStore {
 public:
  OverlayStore(const std::string& base, std::string_view input) : base_(base), input_(input) {}

  std::int64_t Size() override { return kFloppyImageBytes; }
  bool Writable() override { return true; }
  bool Read(std::int64_t offset, void* buffer, int count) override {
    CheckRange(offset, count);
    auto* out = static_cast<unsigned char*>(buffer);
    std::memcpy(out, base_.data() + offset, static_cast<std::size_t>(count));
    const auto input_size = static_cast<std::int64_t>(input_.size());
    for (std::int64_t at = offset; at < offset + count && at < input_size; ++at) {
      out[at - offset] ^= static_cast<unsigned char>(input_[static_cast<std::size_t>(at)]);
    }
    // The sectors written since, over it.
    for (auto it = written_.lower_bound(offset / kSectorBytes);
         it != written_.end() && it->first * kSectorBytes < offset + count; ++it) {
      const std::int64_t from = std::max(offset, it->first * kSectorBytes);
      const std::int64_t to = std::min(offset + count, (it->first + 1) * kSectorBytes);
      std::memcpy(out + (from - offset), it->second.data() + (from - it->first * kSectorBytes),
                  static_cast<std::size_t>(to - from));
    }
    return true;
  }
  bool Write(std::int64_t offset, const void* buffer, int count) override {
    CheckRange(offset, count);
    const auto* in = static_cast<const unsigned char*>(buffer);
    for (std::int64_t sector = offset / kSectorBytes; sector * kSectorBytes < offset + count;
         ++sector) {
      std::string& bytes = written_[sector];
      if (bytes.empty()) {
        bytes.resize(kSectorBytes);
        Read(sector * kSectorBytes, bytes.data(), kSectorBytes);
      }
      const std::int64_t from = std::max(offset, sector * kSectorBytes);
      const std::int64_t to = std::min(offset + count, (sector + 1) * kSectorBytes);
      std::memcpy(bytes.data() + (from - sector * kSectorBytes), in + (from - offset),
                  static_cast<std::size_t>(to - from));
    }
    return true;
  }

 private:
  static void CheckRange(std::int64_t offset, int count) {
    fuzz::Check(offset >= 0 && count >= 0 && offset + count <= kFloppyImageBytes,
                "a store access outside the image's 1,474,560 bytes");
  }
  const std::string& base_;
  std::string_view input_;
  std::map<std::int64_t, std::string> written_;
};

// A diskette with something of everything on it, written through the service.
std::string MakeBase() {
  std::string image = platform::BlankFloppyImage();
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
    for (int s = 0; s < kFloppyImageBytes / kSectorBytes; ++s) {
      store->Read(std::int64_t{s} * kSectorBytes, image.data() + s * kSectorBytes, kSectorBytes);
    }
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
    const std::string path = folder + entry.name;
    if ((entry.attr & platform::kAttrDirectory) != 0) {
      if (depth < kMaxDepth) Walk(files, path + "\\", depth + 1, files_found, folders_found);
      folders_found.push_back(path);
    } else {
      files_found.push_back(path);
      const int handle = files.OpenRead(path);
      char buffer[4096];
      if (handle >= 0) {
        while (files.Read(handle, buffer, sizeof buffer) > 0) {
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
  // Clear the tree: the walk gave each folder after what it holds.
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
