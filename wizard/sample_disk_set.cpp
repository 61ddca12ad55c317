/*
 * Builds the sample disk set from repeated patterns of fixed lengths, lists each disk's entries in
 * extraction order, and turns each disk into a stream image: disk 1 as an installer that carries
 * the stub, disks 2 and 3 as volumes, all three tagged with the same version.
 */
#include "wizard/sample_disk_set.h"

#include <string_view>

namespace wizard::testing {
namespace {

// Appends whole copies until the length is reached, then trims the excess: "MZqorm" (6 bytes) for
// 5000 takes 834 copies, 5004 bytes, cut back to 5000.
std::string Repeated(std::string_view pattern, std::size_t length) {
  std::string s;
  s.reserve(length);
  while (s.size() < length) s += pattern;
  s.resize(length);
  return s;
}

}  // namespace

SampleDiskSet::SampleDiskSet() {
  stub = "MZ" + Repeated("stub installer ", 1200);
  files[0] = {{"README.TXT", "Tabrivant 5.0\r\n"}};
  files[1] = {{"SCORE.OVR", Repeated("overlay ", 10000)}, {"PLAYERS.DAT", Repeated("p", 300)}};
  files[2] = {{"QORM3.EXE", Repeated("MZqorm", 5000)}, {"EMPTY.DAT", ""}};
}

std::vector<SampleFile> SampleDiskSet::Entries(int n) const {
  std::vector<SampleFile> entries;
  if (n == 1) entries.emplace_back("INSTALL.EXE", stub);
  for (const auto& f : files[n - 1]) entries.push_back(f);
  return entries;
}

std::vector<SampleFile> SampleDiskSet::AllEntries() const {
  std::vector<SampleFile> all;
  for (int n = 1; n <= 3; ++n) {
    for (auto& e : Entries(n)) all.push_back(std::move(e));
  }
  return all;
}

diskset::StreamImage SampleDiskSet::Image(int n) const {
  diskset::StreamImage image = n == 1 ? diskset::StreamImage::Installer(stub, version)
                                      : diskset::StreamImage::Volume(version);
  for (const auto& [name, data] : files[n - 1]) image.Add(name, data);
  return image;
}

}  // namespace wizard::testing
