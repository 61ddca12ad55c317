/*
 * Implements the DOSBox helpers declared in the header, using small local helpers for ASCII drive
 * letters, ASCII case folding and the little-endian e_lfanew field. IsDosProgram reads the 64-byte
 * MZ header through the caller's ReadAt, and only when that header is complete does it read four
 * bytes at the offset the header names. DosBoxArguments builds its commands in a fixed order
 * (mounts, drive change, cd, run) and asks MountRoot once per distinct drive. The quoting
 * functions are pure string work, and SortNewestFirst keys each folder by VersionNumbers before a
 * stable sort.
 */
#include "platform/launch/dos_emulator.h"

#include <algorithm>
#include <string_view>

namespace platform {
namespace {

// Only an ASCII letter followed by a colon counts, so UNC paths such as \\server\share and bare
// names such as INSTALL.EXE fail here; the size check comes before any indexing.
bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Folds only A to Z, so the result does not depend on the locale, and every other byte compares
// exactly.
char LowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  // A size mismatch rejects at once; otherwise every byte is compared after folding, so
  // "C:\Tabrivan" equals "c:\TABRIVAN".
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerLetter(a[i]) != LowerLetter(b[i])) return false;
  }
  return true;
}

std::uint32_t LittleEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  // Starts at byte 3 and shifts left for each lower byte, so the bytes 40 00 00 00 give 0x40. The
  // caller must pass at least four bytes.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The numbers in a folder name after its "DOSBox" prefix: "DOSBox-0.74-3" gives {0, 74, 3}.
// A number too long to hold is capped, which keeps it larger than any shorter one.
std::vector<std::uint64_t> VersionNumbers(std::string_view name) {
  constexpr std::string_view kPrefix = "dosbox";
  if (name.size() >= kPrefix.size() && EqualNoCase(name.substr(0, kPrefix.size()), kPrefix)) {
    name.remove_prefix(kPrefix.size());
  }
  // kCap * 10 + 9 stays below UINT64_MAX, so the accumulation below cannot wrap, and a number that
  // reaches kCap stays there.
  constexpr std::uint64_t kCap = UINT64_MAX / 10 - 1;
  std::vector<std::uint64_t> numbers;
  // Each maximal run of digits becomes one number and any other byte separates runs, so "-0.74-3"
  // and "..0 74_3" both give 0, 74, 3.
  for (std::size_t i = 0; i < name.size();) {
    if (!IsDigit(name[i])) {
      ++i;
      continue;
    }
    std::uint64_t n = 0;
    for (; i < name.size() && IsDigit(name[i]); ++i) {
      n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(name[i] - '0'), kCap);
    }
    numbers.push_back(n);
  }
  return numbers;
}

}  // namespace

std::optional<bool> IsDosProgram(const ReadAt& read_at) {
  const std::optional<std::string> header = read_at(0, kMzHeaderSize);
  if (!header) return std::nullopt;
  // Fewer than two bytes, or anything other than "MZ", means not DOS, so a file holding only "M"
  // gives false.
  if (header->size() < 2 || (*header)[0] != 'M' || (*header)[1] != 'Z') return false;
  // Too short to name a new-format header: a plain DOS program.
  if (header->size() < kMzHeaderSize) return true;
  // The header is exactly kMzHeaderSize bytes here, so the four bytes at 0x3C are all present.
  const std::uint32_t new_header =
      LittleEndian32(std::string_view(*header).substr(kNewHeaderOffsetAt, 4));
  // An e_lfanew past the end makes the reader return fewer bytes, so the comparison fails and the
  // file counts as DOS. A value of zero points at "MZ" itself, which also fails.
  const std::optional<std::string> signature = read_at(new_header, kPeSignatureSize);
  if (!signature) return std::nullopt;
  // Only an exact four-byte "PE\0\0" marks a Windows program; an "NE" header or a signature cut
  // short by the file's end leaves the file DOS.
  return *signature != std::string_view("PE\0\0", kPeSignatureSize);
}

std::optional<std::vector<std::string>> DosBoxArguments(const LaunchRequest& request,
                                                        const MountRoot& mount_root) {
  const std::string& file = request.file;
  const std::string& dir = request.working_dir;
  // Both paths need a drive letter, because the mounts, the drive change and the cd all use the
  // first character and slice off the first two.
  if (!HasDriveLetter(file) || !HasDriveLetter(dir)) return std::nullopt;

  std::vector<std::string> args = {"-noautoexec"};
  auto mount = [&args, &mount_root](char letter) {
    const std::string root = mount_root(letter);
    if (root.empty()) return false;
    args.push_back("-c");
    args.push_back(std::string("mount ") + LowerLetter(letter) + " \"" + root + "\"");
    return true;
  };
  // The working drive is mounted first. The file's drive is mounted only when its letter differs
  // ignoring case, so "c:" and "C:" share one mount. Any unmapped drive rejects the whole command
  // line.
  if (!mount(dir[0])) return std::nullopt;
  if (LowerLetter(file[0]) != LowerLetter(dir[0]) && !mount(file[0])) return std::nullopt;

  // The folder is whatever follows "X:". An empty folder, as in "C:", becomes "\" so cd always
  // gets an argument, and a trailing backslash, as in "D:\TABRIVAN\", is kept.
  const std::string_view folder = std::string_view(dir).substr(2);
  args.insert(args.end(), {"-c", std::string(1, LowerLetter(dir[0])) + ":", "-c",
                           "cd " + std::string(folder.empty() ? "\\" : folder)});

  // The program by its name when it lies in the working folder, else by its full path.
  const std::size_t slash = file.find_last_of('\\');
  std::string program = file;
  if (slash != std::string::npos) {
    std::string_view file_folder = std::string_view(file).substr(0, slash);
    // A file in a root, such as "C:\INSTALL.EXE", yields the folder "C:", which is widened to
    // "C:\" so it can match a working folder written "C:\".
    if (file_folder.size() == 2) file_folder = std::string_view(file).substr(0, 3);  // "C:\"
    std::string_view dir_folder = dir;
    // A trailing backslash is dropped except on a root, so "D:\TABRIVAN\" matches the file's
    // folder "D:\TABRIVAN" while "C:\" stays whole.
    if (dir_folder.size() > 3 && dir_folder.back() == '\\') dir_folder.remove_suffix(1);
    if (EqualNoCase(file_folder, dir_folder)) program = file.substr(slash + 1);
  }
  // Parameters join the program after one space inside the same -c command, so DOSBox hands them
  // to the program.
  if (!request.parameters.empty()) program += " " + request.parameters;
  args.insert(args.end(), {"-c", program});
  return args;
}

std::string QuoteWindowsArgument(std::string_view arg) {
  // An empty argument is always quoted, because bare it would vanish from the parsed command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) return std::string(arg);
  std::string quoted = "\"";
  // Counts the backslashes not yet written, because how many are emitted depends on the character
  // that follows them.
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them: then each one is doubled.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  // "a b\" becomes "a b\\" inside the quotes, so the closing quote is not read as escaped.
  quoted.append(backslashes * 2, '\\');  // before the closing quote
  quoted.push_back('"');
  return quoted;
}

std::string WindowsCommandLine(std::string_view program, const std::vector<std::string>& args) {
  std::string line = QuoteWindowsArgument(program);
  // Each piece is quoted on its own, so one argument's quotes never affect the next.
  for (const std::string& arg : args) line.append(1, ' ').append(QuoteWindowsArgument(arg));
  return line;
}

void SortNewestFirst(std::vector<std::string>& folders) {
  std::vector<std::pair<std::vector<std::uint64_t>, std::string>> keyed;
  keyed.reserve(folders.size());
  for (std::string& folder : folders) {
    // Both separators are accepted, so Windows and POSIX paths both work; a path with neither
    // separator is its own name.
    const std::size_t slash = folder.find_last_of("\\/");
    const std::string_view name =
        std::string_view(folder).substr(slash == std::string::npos ? 0 : slash + 1);
    // The folders are moved out, so the input elements stay empty until they are moved back below.
    keyed.emplace_back(VersionNumbers(name), std::move(folder));
  }
  // Lexicographic on the numbers, a longer list winning a tie of its prefix: "0.74-3" is newer
  // than "0.74", and a name without numbers (an empty list) is oldest.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // The vector is refilled in sorted order. Because the sort is stable, names that tie, such as
  // dosbox-1.0 and DOSBox-1.0, keep their input order.
  folders.clear();
  for (auto& [numbers, folder] : keyed) folders.push_back(std::move(folder));
}

}  // namespace platform
