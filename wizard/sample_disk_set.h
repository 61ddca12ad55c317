// The sample disk set of the wizard's tests, and where the tests put it: in E:\WIZ\ beside the
// program E:\WIZ\SETUP.EXE. Nothing here depends on a widget backend, so the walks on the
// headless and on the Qt backend share it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "diskset/writer.h"

namespace wizard::testing {

inline constexpr char kSourceDir[] = "E:\\WIZ\\";
inline constexpr char kProgramPath[] = "E:\\WIZ\\SETUP.EXE";
inline constexpr char kVersion[] = "5.0";

// One file of the sample disk set: its name and its bytes.
using SampleFile = std::pair<std::string, std::string>;

// The sample disk set: DISK1.EXE's head entry INSTALL.EXE (the stub, a DOS program) and one
// more entry, two entries in DISK2.BIN (one of them 10,000 bytes, three chunks) and two in
// DISK3.BIN.
struct SampleDiskSet {
  std::string version = kVersion;
  std::string stub;
  std::vector<SampleFile> files[3];

  SampleDiskSet();
  // The entries of disk-set file n (1 to 3) as they are extracted, the head entry first.
  std::vector<SampleFile> Entries(int n) const;
  // Every entry of the three files, in the order they are extracted.
  std::vector<SampleFile> AllEntries() const;
  diskset::StreamImage Image(int n) const;
};

}  // namespace wizard::testing
