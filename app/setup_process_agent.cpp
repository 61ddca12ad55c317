// A test agent for the setup program as a process, loaded into it with LD_PRELOAD by
// setup_process_test.cpp: the program itself is the one users run, unchanged.
//
// When the variable TABRIVANT_AGENT_LOG names a file, the agent starts with the program's
// QApplication and, every few milliseconds:
//  - answers a message box that waits for an answer with its default button, after appending
//    "box <title>|<text>" to the log;
//  - once the main window shows a screen (a label with text), appends "screen <title>" and one
//    line per shown control in creation order ("label <text>", "radio <caption>",
//    "button <caption>"), then closes the window, as a user closing it would.
// When TABRIVANT_AGENT_CLICKS lists button captions ("&Next >|&Next >|&Finish"), the agent
// first clicks those, in order, each once a shown and enabled push or radio button of the main
// window has that caption, appending "click <caption>"; boxes are answered meanwhile, and the
// window is logged and closed only when the list is done. No click starts while one is under way,
// and the poll after a click only lets it land.
// A folder chooser (the --choose-source dialog) is logged as "chooser <title>" and answered
// with the folder TABRIVANT_AGENT_FOLDER names, or cancelled when the variable is unset.
// After the "screen" line comes "icon <n>": how many sizes the window's icon has (0: none).
// Line breaks inside a text are written as '\r'. Without the variable the agent does nothing.
// Either way it takes itself out of LD_PRELOAD, so the programs the setup starts (or a
// sanitizer's symbolizer) run without it.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <utility>

#include "app/agent_support.h"

namespace {

constexpr int kPollMilliseconds = 20;

// The captions still to click, whether a click's handler is running, and whether the poll
// after a click is still to come.
QStringList& PendingClicks() {
  static QStringList clicks;
  return clicks;
}
bool clicking = false;
bool settling = false;

void Log(const QString& line) {
  QFile file(QString::fromLocal8Bit(std::getenv("TABRIVANT_AGENT_LOG")));
  if (!file.open(QIODevice::Append)) return;
  QString text = line;
  text.replace('\n', '\r');
  file.write(text.toUtf8() + "\n");
}

void Poll() {
  if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
    Log("chooser " + chooser->windowTitle());
    const char* folder = std::getenv("TABRIVANT_AGENT_FOLDER");
    if (folder == nullptr) {
      chooser->reject();
    } else {
      chooser->setDirectory(QString::fromLocal8Bit(folder));
      static_cast<QDialog*>(chooser)->accept();  // QFileDialog's own accept, public in QDialog
    }
    return;
  }
  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
    Log("box " + box->windowTitle() + "|" + box->text());
    app::agent::Answer(box);
    return;
  }
  if (clicking) return;
  // A click that ends the program only flags the program's loop, which returns once the pass
  // that ran the click is over; a poll due in that same pass must not take the window, still
  // showing, for a screen that waits. So the first poll after a click does nothing.
  if (std::exchange(settling, false)) return;
  QWidget* window = app::agent::WindowWithScreen();
  if (window == nullptr) return;
  if (!PendingClicks().isEmpty()) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
      if (!button->isVisible() || !button->isEnabled() ||
          button->text() != PendingClicks().front()) {
        continue;
      }
      Log("click " + PendingClicks().takeFirst());
      // From the event loop, not from this timer's slot: Qt does not fire a timer again while
      // its slot runs, and the boxes that the click brings up must still be answered.
      clicking = true;
      QTimer::singleShot(0, button, [button] {
        button->click();
        clicking = false;
        settling = true;
      });
      return;
    }
    return;
  }
  Log("screen " + window->windowTitle());
  Log("icon " + QString::number(window->windowIcon().availableSizes().size()));
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      Log("label " + label->text());
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
      Log("radio " + radio->text());
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      Log("button " + button->text());
    }
  }
  window->close();
}

void StartAgent() {
  if (std::getenv("TABRIVANT_AGENT_LOG") == nullptr) return;
  if (const char* clicks = std::getenv("TABRIVANT_AGENT_CLICKS")) {
    PendingClicks() = QString::fromLocal8Bit(clicks).split('|', Qt::SkipEmptyParts);
  }
  app::agent::PollEvery(kPollMilliseconds, &Poll);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartAgent)
