/*
 * Gives the POSIX side of the command-line path functions: a name is made absolute from the
 * current folder with std::filesystem and normalized by text alone, then passed to WindowsPathOf
 * for the Windows spelling or returned as the host path. Folders are checked and, when asked, made
 * with their parents. Files are opened with stdio, and a read takes the whole file in 64 KiB
 * pieces, with fstat supplying the write time and turning folders away. Arguments pass through
 * unchanged.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/files/file_system_posix.h"
#include "platform/files/host_path.h"

namespace platform {

std::string CommandLinePath(const std::string& name) {
  if (name.empty()) return "";
  std::error_code ec;
  // lexically_normal removes "." and ".." by text without following links, so "/home/u/../x"
  // becomes "/home/x".
  std::filesystem::path host = std::filesystem::absolute(name, ec).lexically_normal();
  if (ec) return "";
  // The loop below strips the trailing separator lexically_normal keeps ("/media/stick/" becomes
  // "/media/stick"), while the size check leaves the root "/" whole.
  std::string text = host.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return WindowsPathOf(text);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ChosenPath(const std::string& utf8_path) { return CommandLinePath(utf8_path); }

std::string CommandLineFolder(const std::string& name, MissingFolder missing, std::string& why) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path folder = fs::absolute(fs::path(name), error).lexically_normal();
  if (error || name.empty()) {
    why = "cannot name the folder " + name;
    return "";
  }
  if (!fs::is_directory(folder, error)) {
    if (fs::exists(folder, error)) {
      why = name + " is not a folder";
      return "";
    }
    if (missing == MissingFolder::kRefuse) {
      why = "no such folder " + name;
      return "";
    }
    // Success is judged by checking again, not by the call's result, so a folder another process
    // made at the same moment still counts.
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error)) {
      why = "cannot make the folder " + name + (error ? ": " + error.message() : "");
      return "";
    }
  }
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string HostFileIn(const std::string& folder, const std::string& file_name) {
  return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + file_name;
}

std::FILE* AppendToCommandLineFile(const std::string& name) {
  return std::fopen(name.c_str(), "a");
}

std::optional<CommandLineFile> ReadCommandLineFile(const std::string& name, std::string& why) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  CommandLineFile read;
  struct stat status;
  // fopen can succeed on a folder, so fstat's mode check is what turns it away; when fstat fails,
  // written stays -1.
  if (::fstat(::fileno(file), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      std::fclose(file);
      why = "it is a folder";
      return std::nullopt;
    }
    read.written = status.st_mtime;
  }
  char buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    read.bytes.append(buffer, got);
  }
  // errno is read before fclose, which could change it.
  const int error = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  if (error != 0) {
    why = std::strerror(error);
    return std::nullopt;
  }
  return read;
}

}  // namespace platform
