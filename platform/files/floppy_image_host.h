// Private to platform/files: the host files under floppy images, one file per host
// (floppy_image_host_posix.cpp, floppy_image_host_win32.cpp). floppy_image.cpp builds the
// image calls of floppy_image.h on these.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/files/floppy_image.h"

namespace platform::image_host {

enum class Kind {
  kMissing,  // nothing of that name
  kFile,     // a regular file, or a link to one
  kOther,    // a folder, pipe, device or socket, a link that leads nowhere, or unreachable
};
// What `path` names, links followed. For kOther, `cause` says what it is or why it cannot be
// reached ("it is a pipe, not a file", "Permission denied").
Kind KindOf(const std::string& path, std::string& cause);

// Writes `bytes` to a new file in `folder` named `prefix` plus random characters that cannot be
// guessed, made exclusively and never through a link, and gives its path in `path`. On
// failure nothing is left, `cause` gets the host's words and `folder_refused` tells whether the
// folder refused the new file (rather than the writing failing).
bool WriteScratchFile(const std::string& folder, const std::string& prefix,
                      const std::string& bytes, std::string& path, std::string& cause,
                      bool& folder_refused);

// The folder of a host path and its last name; "." for a path without a folder.
std::pair<std::string, std::string> SplitPath(const std::string& path);

// Renames `from` to `to`, replacing what `to` names as itself (a link there is replaced, not
// followed). False with the host's words in `cause`.
bool RenameFile(const std::string& from, const std::string& to, std::string& cause);

// Removes the file `path` (a link as itself).
void RemoveFile(const std::string& path);

// A store over the host file `path`, opened without waiting on it (a pipe or device never
// blocks) and used only when the opened file is a regular file; otherwise the store has
// nothing to read. Read-only when the file has no write permission (on Windows: the read-only
// attribute), for every user, or cannot be opened for writing. A store opened for writing
// reserves the host blocks of a sparse file at once where the host can, so that writes inside
// the image do not run out of room.
std::unique_ptr<FloppyImageStore> OpenStore(const std::string& path);

}  // namespace platform::image_host
