// The fixture the floppy image tests share (floppy_image_test.cpp, and on POSIX hosts
// floppy_image_tools_test.cpp): an image file in a temporary folder of its own, and helpers that
// write, read, list and clear files through a service as the wizard does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/floppy_image.h"

namespace platform::floppy_testing {

namespace fs = std::filesystem;

constexpr DosDateTime kDate = (16u << 9 | 5u << 5 | 20u) << 16 | (10u << 11 | 30u << 5 | 4u);
constexpr std::size_t kFat1 = 512;
constexpr std::size_t kFat2 = 512 * 10;
constexpr std::size_t kFatBytes = 512 * 9;
constexpr std::size_t kRoot = 512 * 19;

inline std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void WriteHost(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class FloppyImageTest : public ::testing::Test {
 protected:
  FloppyImageTest() {
    // A folder of this test's own: tests of several processes run at once, so the name is
    // drawn at random and taken only when it did not exist yet.
    std::random_device random;
    do {
      folder_ = fs::temp_directory_path() /
                ("tabrivant-floppy-" + std::to_string(random()) + "-" + std::to_string(random()));
    } while (!fs::create_directory(folder_));
    image_ = (folder_ / "DISK1.IMG").string();
  }
  ~FloppyImageTest() override {
    std::error_code ignored;
    fs::permissions(image_, fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }

  bool Write(FileSystem& files, const std::string& path, const std::string& bytes,
             DosDateTime date = kDate) {
    const int handle = files.Create(path);
    if (handle < 0) return false;
    const bool ok = files.Write(handle, bytes.data(), static_cast<int>(bytes.size())) ==
                        static_cast<int>(bytes.size()) &&
                    files.SetFileDate(handle, date);
    return files.Close(handle) && ok;
  }
  std::string Read(FileSystem& files, const std::string& path) {
    const int handle = files.OpenRead(path);
    if (handle < 0) return "<none>";
    std::string bytes;
    char buffer[700];
    for (int got; (got = files.Read(handle, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
    files.Close(handle);
    return bytes;
  }
  std::vector<SearchRec> List(FileSystem& files, const std::string& pattern) {
    std::vector<SearchRec> found;
    SearchRec rec;
    for (int code = files.FindFirst(pattern, kAttrAnyFile, rec); code == 0;
         code = files.FindNext(rec)) {
      found.push_back(rec);
    }
    files.FindClose(rec);
    return found;
  }
  // Empties the drive as the floppy writer's clearing walk does: attributes off, files
  // deleted, folders removed after what they hold. Reports whether every call succeeded.
  bool Clear(FileSystem& files, const std::string& folder = "A:\\") {
    bool ok = true;
    for (const SearchRec& rec : List(files, folder + "*.*")) {
      if (rec.name == "." || rec.name == "..") continue;
      const std::string path = folder + rec.name;
      ok = files.SetAttr(path, 0) && ok;
      if ((rec.attr & kAttrDirectory) != 0) {
        ok = Clear(files, path + "\\") && files.RemoveDir(path) && ok;
      } else {
        ok = files.DeleteFile(path) && ok;
      }
    }
    return ok;
  }
  // Both FAT copies of the image file are equal.
  void ExpectFatsEqual() {
    const std::string bytes = ReadHost(image_);
    ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), kFloppyImageBytes);
    EXPECT_EQ(bytes.substr(kFat1, kFatBytes), bytes.substr(kFat2, kFatBytes));
  }

  fs::path folder_;
  std::string image_;
};

}  // namespace platform::floppy_testing
