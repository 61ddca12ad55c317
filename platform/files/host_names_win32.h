// Private to the Win32 backends (the file services in platform/files/, the launch in
// platform/launch/) and their tests: the program's single-byte names for the host's UTF-16
// names, and which reparse points are links.
//
// Every Win32 call of the file services takes a UTF-16 ("W") path. Inside, a name is a text in
// the ANSI code page:
//  - a host name that converts to the code page and back unchanged (no best-fit stand-ins), one
//    byte per character, is used as it is;
//  - any other name is reached by its short (8.3) name, when the volume gave it one that the
//    code page spells;
//  - where there is none (NTFS with short names turned off, ReFS, a Dev Drive), by an alias of
//    the program's own in the same 8.3 form ("D~1.TXT", "5F3A~1"), as the POSIX backend reaches
//    the names code page 437 cannot spell. Aliases are kept per folder (by the folder's volume
//    and file index) for the life of the process, handed out in the byte order of the names
//    they stand for, clear of every name and short name in the folder. A path's name that holds
//    a tilde and is not in its folder is looked up among that folder's aliases on the way in.
// A name table was chosen over a drive letter of the program's own (DefineDosDevice): it
// reaches a single file (a floppy's `Łódź.txt`) as well as a folder, leaves nothing behind in
// the session when the program ends abnormally, and needs no privilege or free letter.
//
// Links: only symbolic links and junctions (reparse tags IO_REPARSE_TAG_SYMLINK and
// IO_REPARSE_TAG_MOUNT_POINT) are links to the program. Other reparse points (cloud-file
// placeholders, deduplicated files, ...) are plain files and folders; a reparse point whose tag
// cannot be read counts as a link, so that nothing is ever done through it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::win32 {

// `wide` in the ANSI code page, or nullopt when a character has no exact single-byte spelling
// there (a look-alike letter, a double-byte character).
std::optional<std::string> ExactAnsi(std::wstring_view wide);
// `text` from the ANSI code page to UTF-16.
std::wstring WideOf(std::string_view text);
// `wide` in UTF-8.
std::string Utf8Of(std::wstring_view wide);

// `utf8` in UTF-16; "" for an empty or malformed text.
std::wstring WideOfUtf8(std::string_view utf8);

// The system's words for `error`, without the final full stop and line end.
std::string ErrorText(DWORD error);

// Whether the volumes' short names are used (default). Off, the program acts as on a volume
// that keeps none: a test seam, as Wine always makes short names.
void UseShortNames(bool use);
bool ShortNamesUsed();

// The DOS attribute bits (kAttrAnyFile) and kAttrReparsePoint the program sees for a host
// entry with `attributes` and, when FILE_ATTRIBUTE_REPARSE_POINT is among them, the reparse
// tag `tag` (nullopt: it could not be read).
int DosAttributes(DWORD attributes, std::optional<DWORD> tag);

// The program's names for the host's, for the life of the process.
class HostNames {
 public:
  // The host path of the program's `path` (relative, full, a listing pattern): converted from
  // the ANSI code page, each alias handed out here replaced by the name it stands for.
  std::wstring HostPath(std::string_view path);
  // The same for a UTF-16 path: each name that holds a tilde and is not in its folder is looked
  // up among the folder's aliases.
  std::wstring HostPath(std::wstring_view path);

  // The program's spelling of the full host path `host` ("C:\..." or "\\server\share\..."): every
  // name that exists as the listing gives it (ListedName), a name that does not exist converted
  // exactly. "" when a name that does not exist, or the root, has no spelling.
  std::string ProgramPathOf(const std::wstring& host);

  // The name a listing of host folder `folder` gives for `entry` found in it.
  std::string ListedName(const std::wstring& folder, const WIN32_FIND_DATAW& entry);

 private:
  struct Aliases {
    std::map<std::wstring, std::string> by_host;   // host name -> alias
    std::map<std::string, std::wstring> by_alias;  // alias (upper case) -> host name
  };
  Aliases& AliasesOf(const std::wstring& folder);
  // Gives every name in `folder` that needs an alias and has none one, in the byte order of
  // their UTF-8 spellings.
  void AssignAliases(const std::wstring& folder, Aliases& aliases);

  std::map<std::wstring, Aliases> folders_;  // by FolderKey
};

// The process's one table, shared by the file services and the command line.
HostNames& Names();

// The arguments after the program's name in the UTF-16 `command_line` (as GetCommandLineW gives
// it), split as CommandLineToArgvW splits them, in the program's spelling: an argument the code
// page spells as it is; one that names an existing file or folder (or an option "--x=VALUE"
// whose value does) as its full path in the program's spelling; any other with "?" for each
// character the code page lacks, never a look-alike that could name another file.
std::vector<std::string> ArgumentsOf(const wchar_t* command_line);

// The host path of `text`, an argument ArgumentsOf gave (or an "--x=" option's value) or any
// path in the program's spelling: a text it spelled with "?" marks stands for the UTF-16
// argument it was spelled from (the last one, where two spell alike), so that a file or folder
// to be made gets its real name; any other is HostPath(text). Aliases are resolved in both.
std::wstring ArgumentHostPath(std::string_view text);

}  // namespace platform::win32
