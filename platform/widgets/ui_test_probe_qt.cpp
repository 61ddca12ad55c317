// The backend suite's probe on the Qt backend (run with QT_QPA_PLATFORM=offscreen): what the Qt
// widgets show, input through QTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QWidget>
#include <cctype>

#include "platform/widgets/ui_qt.h"
#include "platform/widgets/ui_test_probe.h"

namespace platform::testing {
namespace {

QWidget* W(const Control& c) { return qt::WidgetOf(c); }

// toLatin1 keeps one-byte text as it is; Qt turns any other character into '?'.
std::string FromQt(const QString& s) { return s.toLatin1().toStdString(); }

class QtProbe : public UiProbe {
 public:
  void Reset() override {
    App().Reset();
    App().Initialize();
    App().SetTitle("Tabrivant Setup");
  }
  // Realize gives the form its widgets first; the wait fails the test, without stopping it, if the
  // window never becomes active, and Settle then runs the pending events.
  void Show(Form& form) override {
    form.Realize();
    form.Show();
    QWidget* window = W(form);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    Settle();
  }
  // Runs the event loop for 20 ms so posted events are handled before anything is read back.
  void Settle() override { QTest::qWait(20); }

  // Windows give their title, labels and buttons their text; any other widget reads as empty.
  std::string Text(const Control& c) override {
    QWidget* w = W(c);
    if (w->isWindow()) return FromQt(w->windowTitle());
    if (auto* label = qobject_cast<QLabel*>(w)) return FromQt(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return FromQt(button->text());
    return {};
  }
  bool Visible(const Control& c) override { return W(c)->isVisible(); }
  bool Enabled(const Control& c) override { return W(c)->isEnabled(); }
  ShownRect Bounds(const Control& c) override {
    const QRect r = W(c)->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
  }
  // The Qt form's widget is its client area, so its size is the client area.
  ShownRect ClientArea(const Form& form) override {
    return {0, 0, W(form)->width(), W(form)->height()};
  }
  bool Checked(const RadioButton& radio) override {
    return qobject_cast<QRadioButton*>(W(radio))->isChecked();
  }
  std::vector<std::string> Items(const CheckListBox& list) override {
    auto* w = qobject_cast<QListWidget*>(W(list));
    std::vector<std::string> items;
    for (int i = 0; i < w->count(); ++i) items.push_back(FromQt(w->item(i)->text()));
    return items;
  }
  bool ItemChecked(const CheckListBox& list, int index) override {
    return qobject_cast<QListWidget*>(W(list))->item(index)->checkState() == Qt::Checked;
  }
  // Taken from the first item's rectangle, so the list needs an item.
  int ItemHeight(const CheckListBox& list) override {
    auto* w = qobject_cast<QListWidget*>(W(list));
    return w->visualItemRect(w->item(0)).height();
  }
  // Matches Qt's focus widget against each control's widget in tab order; nullptr when nothing has
  // the focus or it lies outside the form.
  const Control* Focused(Form& form) override {
    QWidget* focus = QApplication::focusWidget();
    for (const Control* c : ControlsInTabOrder(form)) {
      if (focus != nullptr && W(*c) == focus) return c;
    }
    return nullptr;
  }

  void Click(Control& c) override {
    QWidget* w = W(c);
    // QTest clicks the centre by default; a radio button is clicked near its left edge at mid
    // height instead, on its indicator's side.
    if (c.kind() == ControlKind::kRadioButton) {
      QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
    } else {
      QTest::mouseClick(w, Qt::LeftButton);
    }
    Settle();
  }
  void ClickItem(CheckListBox& list, int index, bool on_check_box) override {
    auto* w = qobject_cast<QListWidget*>(W(list));
    const QRect item = w->visualItemRect(w->item(index));
    // By default the click lands 200 pixels into the item, on its text; for the check box the
    // style is asked where it draws this item's indicator, and its centre is clicked.
    QPoint at(item.left() + 200, item.center().y());
    if (on_check_box) {
      QStyleOptionViewItem option;
      option.initFrom(w);
      option.rect = item;
      option.features |= QStyleOptionViewItem::HasCheckIndicator;
      at = w->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, w).center();
    }
    // Item views take mouse input on their viewport, in the coordinates visualItemRect uses.
    QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, at);
    Settle();
  }
  void FocusOn(Control& c) override {
    W(c)->setFocus(Qt::OtherFocusReason);
    Settle();
  }
  void PressKey(Key key) override {
    Qt::Key qt_key = Qt::Key_Return;
    switch (key) {
      case Key::kEnter:
        qt_key = Qt::Key_Return;
        break;
      case Key::kEscape:
        qt_key = Qt::Key_Escape;
        break;
      case Key::kTab:
        qt_key = Qt::Key_Tab;
        break;
      case Key::kSpace:
        qt_key = Qt::Key_Space;
        break;
    }
    QTest::keyClick(Target(), qt_key);
    Settle();
  }
  void PressAlt(char letter) override {
    // Qt's letter keys run on from Key_A, so 'F' becomes 'f', offset 5, and Key_A + 5 is Key_F,
    // pressed with Alt.
    const int offset = std::tolower(static_cast<unsigned char>(letter)) - 'a';
    QTest::keyClick(Target(), static_cast<Qt::Key>(Qt::Key_A + offset), Qt::AltModifier);
    Settle();
  }
  void ResizeWindow(const Form& form, int outer_width, int outer_height) override {
    // The Qt backend's form is its client area plus a nominal frame (ui_qt.cpp).
    QWidget* window = W(form);
    // The outer size less the model's form size is the change to apply: a widget 400 wide in a
    // model form of 410, asked for 500, becomes 400 + 500 - 410 = 490.
    window->resize(window->width() + outer_width - form.width(),
                   window->height() + outer_height - form.height());
    Settle();
  }

 private:
  // Where the keys go: the focused widget, else the active window.
  static QWidget* Target() {
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    return QApplication::activeWindow();
  }
};

}  // namespace

std::unique_ptr<UiProbe> MakeHostProbe() { return std::make_unique<QtProbe>(); }
const char* HostProbeName() { return "QtOffscreen"; }

}  // namespace platform::testing
