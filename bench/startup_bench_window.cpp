// The start-up benchmark's references, each a plain Qt window with the client size of the
// setup's window (622 x 451 outer, 614 x 417 inside) and its title:
//  - no argument: nothing in it;
//  - "--text": one line of text, the least a window with text pays for (the fonts found and
//    loaded);
//  - "--widgets": the setup's first screen built straight from Qt widgets, the fair reference:
//    a panel, two labels, two radio buttons (the first checked), three push buttons (Back
//    hidden, as on the first screen) and the hidden check list of the two actions, with the
//    same places and texts.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <cstring>

namespace {

void AddWidgets(QWidget& window) {
  auto* panel = new QFrame(&window);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  panel->setGeometry(9, 9, 596, 361);

  auto* label1 = new QLabel(
      "An older version of Tabrivant was not found on this computer.\n\n"
      "Choose an option from below and click Next to continue.",
      panel);
  label1->move(16, 9);
  label1->adjustSize();
  auto* update = new QRadioButton("Create Tabrivant disks to update another computer", panel);
  update->setGeometry(16, 136, 569, 17);
  update->setChecked(true);
  auto* full =
      new QRadioButton("Install on this computer, or create full installation disks", panel);
  full->setGeometry(16, 180, 569, 17);
  auto* label2 =
      new QLabel("(full installation disks install Tabrivant on any other computer)", panel);
  label2->move(35, 200);
  label2->adjustSize();

  auto* actions = new QListWidget(panel);
  actions->setGeometry(1, 125, 580, 97);
  for (const char* text :
       {"Create Tabrivant install diskettes", "Install Tabrivant on this computer"}) {
    auto* item = new QListWidgetItem(text, actions);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  actions->hide();

  auto* cancel = new QPushButton("&Cancel", &window);
  cancel->setGeometry(516, 385, 75, 25);
  auto* next = new QPushButton("&Next >", &window);
  next->setGeometry(420, 385, 75, 25);
  next->setDefault(true);
  auto* back = new QPushButton("< &Back", &window);
  back->setGeometry(48, 385, 75, 25);
  back->hide();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Tabrivant Setup");
  window.resize(614, 417);
  if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
    auto* label = new QLabel("Choose an option from below and click Next to continue.", &window);
    label->move(25, 18);
  } else if (argc > 1 && std::strcmp(argv[1], "--widgets") == 0) {
    AddWidgets(window);
  }
  window.show();
  return QApplication::exec();
}
