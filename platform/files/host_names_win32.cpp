#include "platform/files/host_names_win32.h"

#include <shellapi.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "platform/files/file_system.h"
#include "platform/files/scoped_handle_win32.h"
#include "platform/files/windows_path.h"

namespace platform::win32 {
namespace {

bool use_short_names = true;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The length of the root of a full host path: 3 for "X:\", the length up to and with the
// separator after the share for "\\server\share\"; 0 when `path` has neither.
std::size_t RootLength(std::wstring_view path) {
  if (path.size() >= 3 && path[1] == L':' && IsSeparator(path[2])) return 3;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    const std::size_t server_end = path.find_first_of(L"\\/", 2);
    if (server_end == std::wstring_view::npos) return 0;
    const std::size_t share_end = path.find_first_of(L"\\/", server_end + 1);
    return share_end == std::wstring_view::npos ? 0 : share_end + 1;
  }
  return 0;
}

// `path` made full against the current folder; "" on failure.
std::wstring FullPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return L"";
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(static_cast<std::size_t>(length) + 1);
  }
  return L"";
}

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What tells folders apart in the alias table: the volume's serial number and the folder's file
// index, so that every spelling of the folder (case, short names, links) finds the same
// aliases; the upper-case path where the folder cannot be opened.
std::wstring FolderKey(const std::wstring& folder) {
  ScopedHandle handle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (handle.valid() && ::GetFileInformationByHandle(handle.get(), &info)) {
    wchar_t key[40];
    std::swprintf(key, sizeof key / sizeof key[0], L"#%08lX:%08lX%08lX",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh),
                  static_cast<unsigned long>(info.nFileIndexLow));
    return key;
  }
  std::wstring upper = folder;
  while (upper.size() > 3 && IsSeparator(upper.back())) upper.pop_back();
  if (!upper.empty()) ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  return L"@" + upper;
}

// A search of a folder, closed when it goes out of scope.
struct FindCloser {
  HANDLE find;
  ~FindCloser() {
    if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
  }
};

// The name the code page spells for a listing's short name, when short names are used.
std::optional<std::string> UsableShortName(const WIN32_FIND_DATAW& entry) {
  if (!use_short_names || entry.cAlternateFileName[0] == L'\0') return std::nullopt;
  return ExactAnsi(entry.cAlternateFileName);
}

// `text` in code page `code_page` (CP_ACP, CP_UTF8) to UTF-16; "" for an empty or malformed text.
std::wstring Widened(UINT code_page, std::string_view text) {
  if (text.empty()) return L"";
  const int count = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(code_page, 0, text.data(), count, nullptr, 0);
  if (length <= 0) return L"";
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(code_page, 0, text.data(), count, wide.data(), length);
  return wide;
}

// `wide` in the code page, one byte per character as the program's texts are, with "?" for
// every character the code page has no single byte for: a double-byte code page's trail byte
// could read as a separator ("\x83\x5C" in code page 932), and a UTF-8 code page spells nothing
// past ASCII in one byte.
std::string MarkedAnsi(const std::wstring& wide) {
  std::string text;
  for (std::size_t at = 0; at < wide.size();) {
    const bool pair =
        IS_HIGH_SURROGATE(wide[at]) && at + 1 < wide.size() && IS_LOW_SURROGATE(wide[at + 1]);
    const std::size_t units = pair ? 2 : 1;
    const std::optional<std::string> one = ExactAnsi(std::wstring_view(wide).substr(at, units));
    text += one.has_value() ? *one : std::string("?");
    at += units;
  }
  return text;
}

// The UTF-16 arguments ArgumentsOf spelled with "?" marks, by their spelling.
std::map<std::string, std::wstring>& MarkedArguments() {
  static std::map<std::string, std::wstring> marked;
  return marked;
}

// `arg` with "?" marks, remembered for ArgumentHostPath.
std::string Marked(const std::wstring& arg) {
  std::string text = MarkedAnsi(arg);
  MarkedArguments()[text] = arg;
  return text;
}

// One command-line argument in the program's spelling (see ArgumentsOf).
std::string ArgumentOf(const std::wstring& arg) {
  if (std::optional<std::string> text = ExactAnsi(arg)) return *std::move(text);
  const auto as_path = [](const std::wstring& value) -> std::optional<std::string> {
    if (value.empty() || !Exists(value)) return std::nullopt;
    std::string path = Names().ProgramPathOf(FullPath(value));
    if (path.empty()) return std::nullopt;
    return path;
  };
  if (arg.starts_with(L"-")) {
    const std::size_t equals = arg.find(L'=');
    if (equals != std::wstring::npos) {
      const std::optional<std::string> option = ExactAnsi(arg.substr(0, equals + 1));
      if (option.has_value()) {
        const std::wstring value = arg.substr(equals + 1);
        if (std::optional<std::string> path = as_path(value)) return *option + *path;
        return *option + Marked(value);
      }
    }
  } else if (std::optional<std::string> path = as_path(arg)) {
    return *std::move(path);
  }
  return Marked(arg);
}

}  // namespace

std::optional<std::string> ExactAnsi(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int count = static_cast<int>(wide.size());
  // A UTF-8 code page (the system's "use Unicode UTF-8" setting) spells every valid name; it
  // takes neither the best-fit flag nor a report of default characters.
  const bool utf8 = ::GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  BOOL* lossy_out = utf8 ? nullptr : &lossy;
  const int length =
      ::WideCharToMultiByte(CP_ACP, flags, wide.data(), count, nullptr, 0, nullptr, lossy_out);
  if (length <= 0 || lossy) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, flags, wide.data(), count, text.data(), length, nullptr, lossy_out);
  // One byte per character, as the program's names are (a double-byte or UTF-8 code page
  // spells more, but a trail byte could read as a separator), and back unchanged: no character
  // was spelled by another.
  if (lossy || text.size() != wide.size() || WideOf(text) != wide) return std::nullopt;
  return text;
}

std::wstring WideOf(std::string_view text) { return Widened(CP_ACP, text); }

std::string Utf8Of(std::wstring_view wide) {
  if (wide.empty()) return "";
  const int count = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return "";
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, text.data(), length, nullptr, nullptr);
  return text;
}

std::wstring WideOfUtf8(std::string_view utf8) { return Widened(CP_UTF8, utf8); }

std::string ErrorText(DWORD error) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) ::LocalFree(text);
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  if (out.empty()) out = "error " + std::to_string(error);
  return out;
}

void UseShortNames(bool use) { use_short_names = use; }

bool ShortNamesUsed() { return use_short_names; }

int DosAttributes(DWORD attributes, std::optional<DWORD> tag) {
  int bits = static_cast<int>(attributes & kAttrAnyFile);
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const bool link =
        !tag.has_value() || *tag == IO_REPARSE_TAG_SYMLINK || *tag == IO_REPARSE_TAG_MOUNT_POINT;
    if (link) bits |= kAttrReparsePoint;
  }
  return bits;
}

std::wstring HostNames::HostPath(std::string_view path) { return HostPath(WideOf(path)); }

std::wstring HostNames::HostPath(std::wstring_view path) {
  const std::wstring wide(path);
  // Only a name with a tilde can be an alias.
  if (wide.find(L'~') == std::wstring::npos) return wide;
  const std::wstring full = FullPath(wide);
  const std::size_t root = RootLength(full);
  if (root == 0) return wide;
  std::wstring host = full.substr(0, root);
  std::size_t at = root;
  while (at < full.size()) {
    std::size_t end = full.find_first_of(L"\\/", at);
    if (end == std::wstring::npos) end = full.size();
    std::wstring name = full.substr(at, end - at);
    if (name.find(L'~') != std::wstring::npos && !Exists(host + name)) {
      if (const std::optional<std::string> spelled = ExactAnsi(name)) {
        const std::string upper = AsciiUpper(*spelled);
        Aliases& aliases = AliasesOf(host);
        if (!aliases.by_alias.contains(upper)) AssignAliases(host, aliases);
        if (const auto known = aliases.by_alias.find(upper); known != aliases.by_alias.end()) {
          name = known->second;
        }
      }
    }
    host += name;
    if (end < full.size()) host += full[end];
    at = end + 1;
  }
  return host;
}

std::string HostNames::ProgramPathOf(const std::wstring& host) {
  if (std::optional<std::string> spelled = ExactAnsi(host)) return *std::move(spelled);
  const std::size_t root = RootLength(host);
  if (root == 0) return "";
  const std::optional<std::string> root_text = ExactAnsi(std::wstring_view(host).substr(0, root));
  if (!root_text.has_value()) return "";
  std::string path = *root_text;
  std::wstring folder = host.substr(0, root);
  std::size_t at = root;
  while (at < host.size()) {
    std::size_t end = host.find_first_of(L"\\/", at);
    if (end == std::wstring::npos) end = host.size();
    const std::wstring name = host.substr(at, end - at);
    // A wildcard is in no name, and would find another entry.
    if (name.find_first_of(L"*?") != std::wstring::npos) return "";
    WIN32_FIND_DATAW entry;
    const FindCloser find{::FindFirstFileW((folder + name).c_str(), &entry)};
    if (find.find != INVALID_HANDLE_VALUE) {
      path += ListedName(folder, entry);
    } else if (std::optional<std::string> spelled = ExactAnsi(name)) {
      path += *spelled;
    } else {
      return "";
    }
    folder += name;
    if (end < host.size()) {
      path += '\\';
      folder += L'\\';
    }
    at = end + 1;
  }
  return path;
}

std::string HostNames::ListedName(const std::wstring& folder, const WIN32_FIND_DATAW& entry) {
  const std::wstring name = entry.cFileName;
  if (std::optional<std::string> spelled = ExactAnsi(name)) return *std::move(spelled);
  if (std::optional<std::string> short_name = UsableShortName(entry)) return *short_name;
  Aliases& aliases = AliasesOf(folder);
  if (!aliases.by_host.contains(name)) AssignAliases(folder, aliases);
  if (const auto known = aliases.by_host.find(name); known != aliases.by_host.end()) {
    return known->second;
  }
  // Gone from the folder since it was found: an alias all the same.
  const std::string alias = ShortAlias(Utf8Of(name), [&aliases](const std::string& candidate) {
    return aliases.by_alias.contains(candidate);
  });
  aliases.by_host[name] = alias;
  aliases.by_alias[alias] = name;
  return alias;
}

HostNames::Aliases& HostNames::AliasesOf(const std::wstring& folder) {
  return folders_[FolderKey(folder)];
}

void HostNames::AssignAliases(const std::wstring& folder, Aliases& aliases) {
  std::wstring pattern = folder;
  if (!pattern.empty() && !IsSeparator(pattern.back())) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  const FindCloser find{::FindFirstFileW(pattern.c_str(), &entry)};
  if (find.find == INVALID_HANDLE_VALUE) return;
  // Every name an alias must stay clear of (upper case; aliases are ASCII), and the names that
  // need one, by their UTF-8 spelling.
  std::set<std::string> taken;
  std::vector<std::pair<std::string, std::wstring>> pending;
  do {
    const std::wstring name = entry.cFileName;
    const std::optional<std::string> spelled = ExactAnsi(name);
    if (spelled.has_value()) taken.insert(AsciiUpper(*spelled));
    if (entry.cAlternateFileName[0] != L'\0') {
      if (std::optional<std::string> short_name = ExactAnsi(entry.cAlternateFileName)) {
        taken.insert(AsciiUpper(*short_name));
      }
    }
    if (!spelled.has_value() && !UsableShortName(entry).has_value() &&
        !aliases.by_host.contains(name)) {
      pending.emplace_back(Utf8Of(name), name);
    }
  } while (::FindNextFileW(find.find, &entry));
  std::sort(pending.begin(), pending.end());
  for (const auto& [utf8, name] : pending) {
    const std::string alias = ShortAlias(utf8, [&](const std::string& candidate) {
      return taken.contains(candidate) || aliases.by_alias.contains(candidate);
    });
    aliases.by_host[name] = alias;
    aliases.by_alias[alias] = name;
  }
}

HostNames& Names() {
  static HostNames names;
  return names;
}

std::wstring ArgumentHostPath(std::string_view text) {
  const auto& marked = MarkedArguments();
  if (const auto found = marked.find(std::string(text)); found != marked.end()) {
    return Names().HostPath(std::wstring_view(found->second));
  }
  return Names().HostPath(text);
}

std::vector<std::string> ArgumentsOf(const wchar_t* command_line) {
  int count = 0;
  LPWSTR* args = ::CommandLineToArgvW(command_line, &count);
  if (args == nullptr) return {};
  std::vector<std::string> spelled;
  for (int i = 1; i < count; ++i) spelled.push_back(ArgumentOf(args[i]));
  ::LocalFree(args);
  return spelled;
}

}  // namespace platform::win32
