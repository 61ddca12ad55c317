// The widget model on the Qt 6 backend (run with QT_QPA_PLATFORM=offscreen): keys and clicks
// through QTest, results read back from the Qt widgets.
#include "platform/widgets/ui_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/sample_form.h"
#include "platform/widgets/ui.h"

#ifndef TABRIVANT_SCREENSHOT_DIR
#define TABRIVANT_SCREENSHOT_DIR "."
#endif

// Under LeakSanitizer: fontconfig keeps its configuration to the end of the process on
// purpose; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace platform {
namespace {

// The sample form at the wizard's designed size, with its Qt widgets at hand.
struct QtForm : testing::SampleForm {
  QtForm() : SampleForm(testing::kWizardFormLayout) {}

  QWidget* window() const { return qt::WidgetOf(form); }
  template <typename W>
  W* widget(const Control& c) const {
    return qobject_cast<W*>(qt::WidgetOf(c));
  }
};

class UiQt : public ::testing::Test {
 protected:
  void SetUp() override {
    App().Reset();
    App().Initialize();
    App().SetTitle("Tabrivant Setup");
  }

  // Runs App().Run() on `f`; `body` runs inside the loop once the form is activated, and the
  // loop is asked to end after it.
  void RunInLoop(QtForm& f, std::function<void()> body) {
    f.form.on_activate = [this, body] {
      ++activations_;
      QTimer::singleShot(0, [body] {
        body();
        App().Terminate();
      });
    };
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      ADD_FAILURE() << "the loop did not end in time";
      App().Terminate();
    });
    watchdog.start(20000);
    App().Run();
  }

  // Makes the window the active one, as a window manager would on a click.
  static void Activate(QWidget* window) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }

  int activations_ = 0;
};

// What the model holds, the texts, places, marks and keys, the backend suite checks
// (ui_backend_test.cpp); here, what only Qt shows.
TEST_F(UiQt, ControlsMapOntoWidgetsAndActivationFiresOnce) {
  QtForm f;
  EXPECT_EQ(f.window(), nullptr);  // no widgets before the loop shows the form
  RunInLoop(f, [&] {
    QWidget* window = f.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Centred on the desktop.
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(window->frameGeometry().center().x() - desk.center().x()), 1)
        << "desk " << desk.x() << "," << desk.y() << " " << desk.width() << "x" << desk.height()
        << " frame " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " model "
        << f.form.left() << "," << f.form.top() << " " << f.form.width() << "x" << f.form.height();
    EXPECT_LE(std::abs(window->frameGeometry().center().y() - desk.center().y()), 1);

    auto* panel = f.widget<QFrame>(f.panel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->frameShadow(), QFrame::Raised);

    auto* label = f.widget<QLabel>(f.label);
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->wordWrap());
    EXPECT_LE(label->sizeHint().width(), f.label.width());  // sized to its text, not clipped
    EXPECT_LE(label->sizeHint().height(), f.label.height());

    auto* next = f.widget<QPushButton>(f.next);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->accessibleName(), "Next >");
    EXPECT_TRUE(next->isDefault());

    auto* radio = f.widget<QRadioButton>(f.radio1);
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->accessibleName(), "Create disks to update another computer");

    auto* list = f.widget<QListWidget>(f.list);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(list->item(0)->flags() & Qt::ItemIsUserCheckable);

    // Later activations do not fire the event again: the window activated anew, and a
    // message box closed over it.
    Activate(window);
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    ErrorBox("closing this box activates the window again");
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window, &activate);
    QTest::qWait(20);
  });
  EXPECT_EQ(activations_, 1);
  EXPECT_TRUE(f.form.activated());
}

TEST_F(UiQt, TerminateEndsTheLoopOnlyWhenControlReturns) {
  QtForm f;
  std::vector<std::string> trace;
  RunInLoop(f, [&] {
    App().Terminate();
    EXPECT_TRUE(App().terminated());
    QTimer::singleShot(0, [&] { trace.push_back("pending message ran"); });
    App().ProcessMessages();
    // A box after the request still waits for its answer.
    QTimer::singleShot(0,
                       [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return); });
    EXPECT_EQ(ErrorBox("still modal", MessageButtons::kYesNo), MessageAnswer::kYes);
    trace.push_back("handler finished");
  });
  EXPECT_EQ(trace, (std::vector<std::string>{"pending message ran", "handler finished"}));
}

TEST_F(UiQt, MessageBoxesAreErrorBoxesAndClosingAnswersNo) {
  enum class Act { kEnter, kEscape, kClose, kClickNo };
  struct Case {
    MessageButtons buttons;
    Act act;
    MessageAnswer answer;
  } cases[] = {
      {MessageButtons::kYesNo, Act::kEnter, MessageAnswer::kYes},
      {MessageButtons::kYesNo, Act::kEscape, MessageAnswer::kNo},
      {MessageButtons::kYesNo, Act::kClose, MessageAnswer::kNo},
      {MessageButtons::kYesNo, Act::kClickNo, MessageAnswer::kNo},
      {MessageButtons::kOk, Act::kEnter, MessageAnswer::kOk},
      {MessageButtons::kOk, Act::kClose, MessageAnswer::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("buttons " + std::to_string(static_cast<int>(c.buttons)) + ", act " +
                 std::to_string(static_cast<int>(c.act)));
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool yes_is_default = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      yes_is_default = box->defaultButton() == box->button(QMessageBox::Yes);
      switch (c.act) {
        case Act::kEnter:
          QTest::keyClick(box, Qt::Key_Return);
          break;
        case Act::kEscape:
          QTest::keyClick(box, Qt::Key_Escape);
          break;
        case Act::kClose:
          box->close();
          break;
        case Act::kClickNo:
          QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
          break;
      }
    });
    EXPECT_EQ(ErrorBox("Line 1\rLine 2", c.buttons), c.answer);
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, "Line 1\nLine 2");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(yes_is_default, c.buttons == MessageButtons::kYesNo);
  }
}

TEST_F(UiQt, FontKeepsLongTextsInsideThePanelScreenshot) {
  QtForm f;
  // Nine lines, the longest as long as the longest the window shows (55 characters).
  const std::string text =
      "This procedure will do any of the following:\r\r"
      "1.  Create diskettes to install Tabrivant 4.21\r    on any other computer.\r\r"
      "2.  Begin the installation of Tabrivant 4.21\r    on this computer.\r\r"
      "insert disk 1 and enter A:\\INSTALL at the DOS prompt,";
  f.label.SetCaption(text);
  f.radio1.Hide();
  f.radio2.Hide();
  f.list.SetBounds(1, 260, 580, 97);
  f.list.SetChecked(1, true);
  RunInLoop(f, [&] {
    auto* label = f.widget<QLabel>(f.label);
    const QSize hint = label->sizeHint();
    EXPECT_LE(hint.width(), f.label.width());
    EXPECT_LE(hint.height(), f.label.height());
    EXPECT_LE(f.label.left() + f.label.width(), f.panel.width() - 8) << "too wide for the panel";
    EXPECT_LE(f.label.top() + f.label.height(), f.list.top()) << "runs into the list";
    EXPECT_LE(QFontMetrics(qt::FormFont()).lineSpacing(), 25);

    const QString path = QDir(TABRIVANT_SCREENSHOT_DIR).filePath("ui_qt_form.png");
    EXPECT_TRUE(f.window()->grab().save(path)) << path.toStdString();
  });
}

}  // namespace
}  // namespace platform
