// Shared set-up of the disk-set tests: temporary drives, the state reset around each test,
// and the folder the disk set lies in.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "diskset/extract.h"
#include "diskset/state.h"
#include "platform/files/file_system.h"
#include "platform/testing/temp_drives.h"

namespace diskset::test {

inline constexpr char kSetDir[] = "C:\\SET\\";
inline constexpr char kOutDir[] = "C:\\OUT\\";

class DiskSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    SetStatusLineHook(nullptr);
    drives_.MakeDir(kSetDir);
    drives_.MakeDir(kOutDir);
    SourceDir = kSetDir;
  }
  void TearDown() override {
    SetStatusLineHook(nullptr);
    ResetState();
  }

  std::string Set(const std::string& name) const { return kSetDir + name; }
  std::string Out(const std::string& name) const { return kOutDir + name; }
  std::optional<std::string> ReadOut(const std::string& name) const {
    return drives_.ReadFile(Out(name));
  }

  platform::testing::TempDrives drives_{"c"};
};

}  // namespace diskset::test
