// The desktop on the Qt backend (Linux):
//  [X] CanOpenWindow: the display servers Qt would use answer (X11 through libxcb, Wayland
//      through libwayland-client, both loaded only for the question); a platform named in
//      QT_QPA_PLATFORM that needs no server (offscreen, vnc, ...) is left to Qt.
//  [X] SetProgramIcon: the icon theme's "tabrivant-setup" where installed, else the PNGs built
//      into the program; the desktop file name ties the windows to tabrivant-setup.desktop.
//  [X] ChooseFolder: QFileDialog::getExistingDirectory, from the current folder.
#include <dlfcn.h>

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QString>
#include <cstdlib>
#include <string>

#include "app/console.h"
#include "app/desktop.h"

namespace app {

namespace {

constexpr char kDesktopName[] = "tabrivant-setup";
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// A shared library loaded for one question and unloaded afterwards; its symbols are null when
// it is not there.
class Library {
 public:
  explicit Library(const char* name) : handle_(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  template <typename Function>
  Function* Symbol(const char* name) const {
    return handle_ == nullptr ? nullptr : reinterpret_cast<Function*>(::dlsym(handle_, name));
  }

 private:
  void* handle_;
};

// The X server that DISPLAY names accepts a connection (its authorisation included).
bool X11Answers() {
  if (Environment("DISPLAY").empty()) return false;
  const Library xcb("libxcb.so.1");
  auto* connect = xcb.Symbol<void*(const char*, int*)>("xcb_connect");
  auto* has_error = xcb.Symbol<int(void*)>("xcb_connection_has_error");
  auto* disconnect = xcb.Symbol<void(void*)>("xcb_disconnect");
  if (connect == nullptr || has_error == nullptr || disconnect == nullptr) return false;
  void* connection = connect(nullptr, nullptr);
  if (connection == nullptr) return false;
  const bool answers = has_error(connection) == 0;
  disconnect(connection);
  return answers;
}

// The Wayland compositor that WAYLAND_DISPLAY names accepts a connection.
bool WaylandAnswers() {
  if (Environment("WAYLAND_DISPLAY").empty()) return false;
  const Library wayland("libwayland-client.so.0");
  auto* connect = wayland.Symbol<void*(const char*)>("wl_display_connect");
  auto* disconnect = wayland.Symbol<void(void*)>("wl_display_disconnect");
  if (connect == nullptr || disconnect == nullptr) return false;
  void* display = connect(nullptr);
  if (display == nullptr) return false;
  disconnect(display);
  return true;
}

}  // namespace

bool CanOpenWindow(std::string& why) {
  // QT_QPA_PLATFORM: "name[:options]", or several separated by ';', tried in order.
  const std::string platforms = Environment("QT_QPA_PLATFORM");
  bool x11 = platforms.empty();
  bool wayland = platforms.empty();
  std::size_t start = 0;
  while (start < platforms.size()) {
    std::size_t end = platforms.find(';', start);
    if (end == std::string::npos) end = platforms.size();
    std::string name = platforms.substr(start, end - start);
    name = name.substr(0, name.find(':'));
    if (name == "xcb") {
      x11 = true;
    } else if (name.starts_with("wayland")) {
      wayland = true;
    } else if (!name.empty()) {
      return true;  // a platform without a display server: Qt's to judge
    }
    start = end + 1;
  }
  if ((x11 && X11Answers()) || (wayland && WaylandAnswers())) return true;
  const std::string display = Environment("DISPLAY");
  why = std::string(kProgramName) + ": no window could be opened: " +
        (display.empty() ? std::string("no display is set (DISPLAY, WAYLAND_DISPLAY)")
                         : "the display " + display + " refused the connection") +
        "; start it in a desktop session, or set DISPLAY to a display you may use";
  return false;
}

void SetProgramIcon() {
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopName));
  QIcon icon;
  for (int size : kIconSizes) {
    icon.addFile(QStringLiteral(":/icons/tabrivant-setup-%1.png").arg(size), QSize(size, size));
  }
  QGuiApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kDesktopName), icon));
}

std::optional<std::string> ChooseFolder(const std::string& title) {
  const QString folder = QFileDialog::getExistingDirectory(
      nullptr, QString::fromLocal8Bit(title.c_str()), QDir::currentPath());
  if (folder.isEmpty()) return std::nullopt;
  return folder.toUtf8().toStdString();
}

}  // namespace app
