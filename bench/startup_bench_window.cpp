// The start-up benchmark's reference: a bare Qt window with the client size of the setup's
// window (622 x 451 outer, 614 x 417 inside) and its title, nothing in it. With the argument
// "--text" it shows one line of text as well, the least a window with text pays for (the
// fonts found and loaded).
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Tabrivant Setup");
  window.resize(614, 417);
  if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
    auto* label = new QLabel("Choose an option from below and click Next to continue.", &window);
    label->move(25, 18);
  }
  window.show();
  return QApplication::exec();
}
