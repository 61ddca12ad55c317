// The part of the launch that both backends share: which files are DOS programs, the DOSBox
// command line, its quoting for CreateProcess and the order of installed DOSBox versions.
#include "platform/launch/dos_emulator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

// An MZ header whose e_lfanew is `new_header`, padded to `size` bytes, with `at_new_header`
// written at that offset when it fits.
std::string Executable(std::uint32_t new_header, std::size_t size, std::string at_new_header) {
  // The buffer is at least 64 bytes while e_lfanew is written, so that field always fits. The
  // buffer is cut to `size` only at the end, which is how short files and truncated signatures are
  // made.
  std::string bytes = "MZ";
  bytes.resize(std::max<std::size_t>(size, kMzHeaderSize), '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[kNewHeaderOffsetAt + i] = static_cast<char>((new_header >> (8 * i)) & 0xFF);
  }
  // A signature whose offset lies past the padded buffer is not written. replace inserts the whole
  // signature even when only part of it fits, and the final resize then cuts it: 0x80 with size
  // 0x83 leaves "PE\0".
  if (new_header < bytes.size()) {
    bytes.replace(new_header, std::min(at_new_header.size(), bytes.size() - new_header),
                  at_new_header);
  }
  bytes.resize(size);
  return bytes;
}

ReadAt ReaderOf(const std::string& file) {
  return [&file](std::uint32_t offset, std::size_t size) -> std::optional<std::string> {
    // Like reading a file: an offset at or past the end gives an empty string, not an error, and
    // substr shortens reads that cross the end. The reader holds `file` by reference, so the
    // string must outlive it.
    if (offset >= file.size()) return std::string();
    return file.substr(offset, size);
  };
}

TEST(DosEmulator, TellsDosProgramsFromWindowsPrograms) {
  // The length is given explicitly because the signature contains NUL bytes.
  const std::string kPe("PE\0\0", 4);
  const struct {
    const char* what;
    std::string file;
    bool dos;
  } kCases[] = {
      {"the mark alone", "MZ", true},
      {"shorter than an MZ header", "MZ" + std::string(40, 'x'), true},
      {"PE header after the MZ header", Executable(0x80, 0x200, kPe), false},
      {"PE header right at the end", Executable(0x80, 0x84, kPe), false},
      {"PE signature cut short by the end", Executable(0x80, 0x83, kPe), true},
      {"e_lfanew beyond the end", Executable(0x1000, 0x200, kPe), true},
      {"e_lfanew at the top of its range", Executable(0xFFFFFFFF, 0x200, kPe), true},
      {"e_lfanew zero", Executable(0, 0x200, ""), true},
      {"a 16-bit Windows header", Executable(0x80, 0x200, "NE"), true},
      {"a PE signature with a wrong byte", Executable(0x80, 0x200, std::string("PE\0\1", 4)), true},
      {"no mark", "#! a script", false},
      {"one byte", "M", false},
      {"empty", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each of these files must give a definite answer, never nullopt: "MZ" alone is DOS because it
    // is shorter than a header, and "PE header right at the end" reads exactly four bytes at 0x80.
    EXPECT_EQ(IsDosProgram(ReaderOf(c.file)), std::optional<bool>(c.dos));
  }

  // A read that fails, of the header or of the signature, gives no answer.
  const std::string pe = Executable(0x80, 0x200, kPe);
  // Offset 0 fails the header read and 0x80 fails the signature read. The second read happens only
  // because this file's header is complete and points at 0x80.
  for (const std::uint32_t failing : {0u, 0x80u}) {
    SCOPED_TRACE(failing);
    const ReadAt reader = [&](std::uint32_t offset, std::size_t size) {
      // Fails only the read at `failing` and serves every other read from `pe`.
      return offset == failing ? std::nullopt : ReaderOf(pe)(offset, size);
    };
    EXPECT_EQ(IsDosProgram(reader), std::nullopt);
  }
}

TEST(DosEmulator, BuildsTheDosBoxCommandLine) {
  // Maps C, D and lower-case c to "X:\" and every other letter to "", which means no mount. The
  // lower-case c shows that mount_root receives the letter exactly as the path spells it, as in
  // the "c:\" case.
  const MountRoot kWindowsRoots = [](char letter) {
    return (letter == 'C' || letter == 'D' || letter == 'c') ? std::string(1, letter) + ":\\" : "";
  };
  using Args = std::vector<std::string>;
  // The cases cover a file in its working folder, a working folder with a trailing backslash plus
  // parameters, a file on another drive (which adds a second mount and keeps the full path), a
  // root working folder, an unmapped drive on either side, and a UNC path and a bare name, both
  // rejected for lacking a drive letter.
  const struct {
    LaunchRequest request;
    std::optional<Args> args;
  } kCases[] = {
      {{"C:\\TABRIVAN\\INSTALL.EXE", "C:\\TABRIVAN", ""},
       Args{"-noautoexec", "-c", "mount c \"C:\\\"", "-c", "c:", "-c", "cd \\TABRIVAN", "-c",
            "INSTALL.EXE"}},
      {{"D:\\TABRIVAN\\INSTALL.EXE", "D:\\TABRIVAN\\", "/Q"},
       Args{"-noautoexec", "-c", "mount d \"D:\\\"", "-c", "d:", "-c", "cd \\TABRIVAN\\", "-c",
            "INSTALL.EXE /Q"}},
      {{"D:\\TABRIVAN\\INSTALL.EXE", "c:\\", ""},
       Args{"-noautoexec", "-c", "mount c \"c:\\\"", "-c", "mount d \"D:\\\"", "-c", "c:", "-c",
            "cd \\", "-c", "D:\\TABRIVAN\\INSTALL.EXE"}},
      {{"C:\\INSTALL.EXE", "C:\\", ""},
       Args{"-noautoexec", "-c", "mount c \"C:\\\"", "-c", "c:", "-c", "cd \\", "-c",
            "INSTALL.EXE"}},
      {{"Q:\\TABRIVAN\\INSTALL.EXE", "Q:\\TABRIVAN", ""}, std::nullopt},  // no such drive
      {{"Q:\\INSTALL.EXE", "C:\\", ""}, std::nullopt},
      {{"\\\\server\\share\\INSTALL.EXE", "\\\\server\\share", ""}, std::nullopt},
      {{"INSTALL.EXE", "C:\\TABRIVAN", ""}, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.request.file + " in " + c.request.working_dir);
    // Compares the whole optional, so an unexpected nullopt and a wrong argument list both fail.
    EXPECT_EQ(DosBoxArguments(c.request, kWindowsRoots), c.args);
  }
}

TEST(DosEmulator, QuotesArgumentsForAWindowsCommandLine) {
  // Bare arguments stay untouched even with backslashes. mount c "C:\" becomes "mount c \"C:\\\"":
  // the first quote gets one backslash, and the backslash before the second quote is doubled and
  // followed by an escaping one, five characters in all.
  const struct {
    const char* arg;
    const char* quoted;
  } kCases[] = {
      {"c:", "c:"},
      {"-c", "-c"},
      {"C:\\DOSBOX\\DOSBOX.EXE", "C:\\DOSBOX\\DOSBOX.EXE"},
      {"", "\"\""},
      {"cd \\TABRIVAN", "\"cd \\TABRIVAN\""},
      {"C:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe",
       "\"C:\\Program Files\\DOSBox-0.74-3\\DOSBox.exe\""},
      {"mount c \"C:\\\"", "\"mount c \\\"C:\\\\\\\"\""},
      {"a b\\", "\"a b\\\\\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
      {"tab\there", "\"tab\there\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(QuoteWindowsArgument(c.arg), c.quoted);
  }
  // The program path is quoted for its space, "-c" stays bare, and the cd command is quoted, all
  // joined by single spaces.
  EXPECT_EQ(WindowsCommandLine("C:\\My Tools\\dosbox.exe", {"-c", "cd \\TABRIVAN"}),
            "\"C:\\My Tools\\dosbox.exe\" -c \"cd \\TABRIVAN\"");
}

TEST(DosEmulator, PutsTheNewestDosBoxFirst) {
  // Each case sorts a copy and compares the full order. For example, 0.74 ranks above 0.9 because
  // 74 > 9 as numbers; DOSBox 0.74 ranks below 0.74-3 because the longer list wins; the cap keeps
  // 99999999999999999999999 above 2.
  const struct {
    const char* what;
    std::vector<std::string> folders;
    std::vector<std::string> sorted;
  } kCases[] = {
      {"numbers compared as numbers",
       {"C:\\PF\\DOSBox-0.74-3", "C:\\PF\\DOSBox-0.74-10", "C:\\PF\\DOSBox-0.9"},
       {"C:\\PF\\DOSBox-0.74-10", "C:\\PF\\DOSBox-0.74-3", "C:\\PF\\DOSBox-0.9"}},
      {"a longer version after the same start is newer",
       {"C:\\PF\\DOSBox 0.74", "C:\\PF\\DOSBox-0.74-3", "C:\\PF\\DOSBox-0.73"},
       {"C:\\PF\\DOSBox-0.74-3", "C:\\PF\\DOSBox 0.74", "C:\\PF\\DOSBox-0.73"}},
      {"only the last name counts, across both Program Files",
       {"C:\\Program Files (x86)\\DOSBox-0.74", "C:\\Program Files\\DOSBox-0.74-3"},
       {"C:\\Program Files\\DOSBox-0.74-3", "C:\\Program Files (x86)\\DOSBox-0.74"}},
      {"no version last, ties in their order",
       {"C:\\PF\\DOSBox", "C:\\PF\\dosbox-1.0", "C:\\PF\\DOSBox-1.0"},
       {"C:\\PF\\dosbox-1.0", "C:\\PF\\DOSBox-1.0", "C:\\PF\\DOSBox"}},
      {"a number too long to hold",
       {"C:\\PF\\DOSBox-2", "C:\\PF\\DOSBox-99999999999999999999999"},
       {"C:\\PF\\DOSBox-99999999999999999999999", "C:\\PF\\DOSBox-2"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Copied because kCases is const and SortNewestFirst sorts in place.
    std::vector<std::string> folders = c.folders;
    SortNewestFirst(folders);
    EXPECT_EQ(folders, c.sorted);
  }
}

}  // namespace
}  // namespace platform
