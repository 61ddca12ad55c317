#include <filesystem>
#include <system_error>

#include "platform/files/file_system_posix.h"
#include "platform/files/host_path.h"

namespace platform {

std::string CommandLinePath(const std::string& name) {
  if (name.empty()) return "";
  std::error_code ec;
  std::filesystem::path host = std::filesystem::absolute(name, ec).lexically_normal();
  if (ec) return "";
  std::string text = host.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return WindowsPathOf(text);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ChosenPath(const std::string& utf8_path) { return CommandLinePath(utf8_path); }

}  // namespace platform
