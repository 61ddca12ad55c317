// The demo's camera (scripts/demo.sh on a machine without a display): a library loaded into
// tabrivant-setup with LD_PRELOAD, the program itself unchanged.
//
// When the variable TABRIVANT_SCREENSHOT names a PNG file, the agent starts with the program's
// QApplication, waits for the main window to show its first screen (a shown top-level window,
// not a box, with a label that has text), saves a picture of it to that file and closes the
// window, as a user closing it would. A message box that appears first (a start-up fault) is
// pictured instead and answered. Without the variable the agent does nothing; either way it
// takes itself out of LD_PRELOAD, so the programs the setup starts run without it.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "app/agent_support.h"

namespace {

constexpr int kPollMilliseconds = 50;
// The first screen is pictured after it has been laid out and painted.
constexpr int kSettleMilliseconds = 300;

QString TargetFile() { return QString::fromLocal8Bit(std::getenv("TABRIVANT_SCREENSHOT")); }

void Save(QWidget* window) {
  if (!window->grab().save(TargetFile(), "PNG")) {
    std::fprintf(stderr, "screenshot agent: cannot write %s\n", qPrintable(TargetFile()));
  }
}

void Poll() {
  static bool taken = false;
  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
    if (!taken) Save(box);
    taken = true;
    app::agent::Answer(box);
    return;
  }
  if (taken) return;
  QWidget* window = app::agent::WindowWithScreen();
  if (window == nullptr) return;
  taken = true;
  QTimer::singleShot(kSettleMilliseconds, window, [window] {
    Save(window);
    window->close();
  });
}

void StartAgent() {
  if (std::getenv("TABRIVANT_SCREENSHOT") == nullptr) return;
  app::agent::PollEvery(kPollMilliseconds, &Poll);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartAgent)
