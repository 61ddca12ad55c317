// The drive table: drive letters that route to a file service of their own (a floppy image in
// A:) instead of the platform's backend.
//
//   platform::InsertDrive('A', platform::OpenFloppyImage("/tmp/DISK1.IMG", 'A'));
//   platform::NativeFiles().FileExists("A:\\DISK1");   // answered by the image
//   platform::EjectDrive('A');                          // A: is the backend's again
//
// NativeFiles() is the backend plus this table: every call goes to the service of its path's
// drive (the current drive for relative paths and "\X"), listings and handles are the table's
// own numbers, so that those of different services never collide, and the current drive is
// kept across services. A service answers for its letter only; the table hands it full paths
// and drive-relative paths ("A:DISK") on that letter, never a path of another drive.
//
// On a POSIX host a dosdevices entry "a:" or "b:" that is a regular file (or a link to one) is
// an image in that drive without an InsertDrive: the table opens it on first use and again
// when the entry names another file.
#pragma once

#include <memory>

#include "platform/files/file_system.h"

namespace platform {

// Puts `service` in drive `drive` (a letter in either case; anything else does nothing), in
// place of the service there before, which is taken out as by EjectDrive. nullptr takes the
// service out.
void InsertDrive(char drive, std::unique_ptr<FileSystem> service);

// Takes the service out of `drive`: the letter is the backend's again. Files and listings
// still open on it are closed; their handles fail from then on, as on a diskette taken out.
// Returns the service, or nullptr when the drive had none.
std::unique_ptr<FileSystem> EjectDrive(char drive);

// The service put in `drive`, or nullptr when the backend answers for it.
FileSystem* DriveService(char drive);

}  // namespace platform
