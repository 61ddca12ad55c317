/*
 * Lets an agent inside the application find the shown main window, answer a message box as Enter
 * would, and poll on a repeating timer; LD_PRELOAD is cleared during static initialisation.
 */
#include "app/agent_support.h"

#include <stdlib.h>  // unsetenv

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace app::agent {
namespace {

// The lambda runs as this library loads, so processes started afterwards do not inherit the
// preload.
[[maybe_unused]] const bool kLeftOutOfChildren = [] { return ::unsetenv("LD_PRELOAD") == 0; }();

}  // namespace

QWidget* WindowWithScreen() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Message boxes are skipped so that a box shown over the main window is not taken for it.
    if (!w->isVisible() || qobject_cast<QMessageBox*>(w) != nullptr) continue;
    for (const QLabel* label : w->findChildren<QLabel*>()) {
      if (label->isVisible() && !label->text().isEmpty()) return w;
    }
  }
  return nullptr;
}

void Answer(QMessageBox* box) {
  if (QPushButton* answer = box->defaultButton()) {
    answer->click();
  } else {
    box->close();
  }
}

void PollEvery(int milliseconds, void (*poll)()) {
  // The application object owns the timer, so it keeps firing until the application is destroyed.
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, poll);
  timer->start(milliseconds);
}

}  // namespace app::agent
