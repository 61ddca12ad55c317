// The start-up benchmark's probe, loaded into a Qt program with LD_PRELOAD (the setup program
// runs unchanged). When TABRIVANT_PROBE_FD names an open file descriptor, it watches the paint
// events from the program's QApplication on; once a shown top-level window has painted its
// first screen, it writes "painted <VmHWM in kB>\n" to that descriptor and ends the process at
// once (_exit(0)), so nothing after the first screen is measured.
//
// The first screen: a window with no label is complete with its first paint (the bare window);
// a window with labels once its first label (the setup's message text, Label1) has text, so
// a paint before the setup has laid out its first step does not count.
#include <stdlib.h>  // unsetenv
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The programs the measured one starts do not load the probe.
[[maybe_unused]] const bool kLeftOutOfChildren = [] { return ::unsetenv("LD_PRELOAD") == 0; }();

long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

bool ShowsFirstScreen(const QWidget* window) {
  if (!window->isWindow() || !window->isVisible() || qobject_cast<const QMessageBox*>(window)) {
    return false;
  }
  const QLabel* first = window->findChild<QLabel*>();
  return first == nullptr || !first->text().isEmpty();
}

class PaintProbe : public QObject {
 public:
  explicit PaintProbe(int fd) : fd_(fd) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !reported_ && watched->isWidgetType() &&
        ShowsFirstScreen(static_cast<QWidget*>(watched)->window())) {
      reported_ = true;
      // Once this paint and the rest of its pass are done and on the screen.
      QTimer::singleShot(0, [fd = fd_] {
        char line[64];
        const int n = std::snprintf(line, sizeof line, "painted %ld\n", PeakResidentKb());
        if (n > 0 && ::write(fd, line, static_cast<size_t>(n)) < 0) ::_exit(2);
        ::_exit(0);
      });
    }
    return false;
  }

 private:
  int fd_;
  bool reported_ = false;
};

void StartProbe() {
  const char* fd_text = std::getenv("TABRIVANT_PROBE_FD");
  if (fd_text == nullptr) return;
  QCoreApplication* app = QCoreApplication::instance();
  auto* probe = new PaintProbe(std::atoi(fd_text));
  probe->setParent(app);
  app->installEventFilter(probe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
