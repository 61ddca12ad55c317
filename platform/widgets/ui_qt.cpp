// The Qt 6 Widgets backend of the widget model: the real window on Linux.
//
// Implemented features:
//  [X] Application: a QApplication made on first need (or the one the program made), the task-bar
//      title as the application display name, the message loop as a QEventLoop that the
//      terminate request exits once control is back in it, pending messages through
//      QCoreApplication::processEvents (re-entrant).
//  [X] Form: a top-level QWidget with a sizeable frame, placed and sized by the model's outer size
//      (the client area is the outer size less a nominal frame, see kNominalFrameWidth), centred
//      on the desktop when first shown, the button-face colour as background, the form font.
//      User resizes and moves flow back into the model and lay out the anchored controls.
//  [X] Activation event fired once: posted from the first showEvent, so it also fires where no
//      window manager gives focus (offscreen platform, bare Xvfb); later activations (a closed
//      message box, a return from another program) find it fired already.
//  [X] Panel: QFrame, raised panel edge. Label: QLabel, plain text, no wrapping, '\r' as line
//      breaks, sized by the model through this backend's font metrics.
//  [X] Push button: QPushButton, '&' shortcuts (Alt+letter presses at once, no delay), Enter to
//      the focused or default button and Esc to the cancel button through the model, so hidden
//      or disabled buttons answer no key. The default button is drawn as such.
//  [X] Radio buttons: QRadioButton, exclusive per parent widget, as the model groups them.
//  [X] Check list box: QListWidget with checkable items of the model's item height; the click
//      event runs on a mouse click on an item, not when the space bar toggles a mark.
//  [X] Tab order as the model's, per form; the focused control reported to the model.
//  [X] Message box: QMessageBox, critical icon, title "Error", OK or Yes (default) / No (escape),
//      closing the box answers No; application modal. Beep: QApplication::beep.
//  [X] Accessible names from captions (without the '&'), window title from the form caption.
//  [X] Single-byte captions read as Latin-1.
//  [X] Display scale: Qt's own. On a scaled screen (QT_SCALE_FACTOR, a screen's dpi) Qt scales
//      every widget and the font's pixel size alike, so the form keeps the proportions it has
//      at the designed 120 dpi; the model's pixels are Qt's device-independent pixels.
//  [ ] Other forms than the main form being modal, menus, hints.
//
// Font: the form is designed for "MS Sans Serif" 12 pt at 120 dpi, whose lines are 25 px apart
// and whose designed label "Label2" is 59 px wide, about 9.8 px a character. We take the first
// sans-serif family available from a list of look-alikes and the largest pixel size up to 20
// whose line spacing is at most 25 px and which sets a sample English line no wider than the
// designed font would (55 characters in 540 px), so every text of the form keeps inside the
// places designed for it.
#include "platform/widgets/ui_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/widgets/ui_backend.h"

namespace platform {
namespace {

// The model's outer size of a form is its client size plus the frame of the platform the form
// was designed on (at 120 dpi), whatever frame the window manager draws (none offscreen or on
// a bare X server, a title bar of any height on a desktop): layouts computed from the outer
// size then fit the client area exactly as designed. The position is the real frame's corner.
constexpr int kNominalFrameWidth = 8;
constexpr int kNominalFrameHeight = 34;

constexpr int kDesignLineSpacing = 25;
constexpr int kDesignSampleWidth = 540;
constexpr int kLargestPixelSize = 20;
constexpr int kSmallestPixelSize = 9;
constexpr char kFontSample[] = "The quick brown fox jumps over the lazy dog 0123456789.";
static_assert(sizeof(kFontSample) - 1 == 55);

QFont ChooseFont() {
  QFont font;
  font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial",
                    "Helvetica", "Nimbus Sans", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(QFont::Normal);
  for (int px = kLargestPixelSize; px >= kSmallestPixelSize; --px) {
    font.setPixelSize(px);
    QFontMetrics fm(font);
    if (fm.lineSpacing() <= kDesignLineSpacing &&
        fm.horizontalAdvance(QString::fromLatin1(kFontSample)) <= kDesignSampleWidth) {
      break;
    }
  }
  return font;
}

// Controls by their widgets, for the focus report. Never destroyed: a form that outlives
// main() still unregisters its widgets.
std::unordered_map<const QWidget*, Control*>& Registry() {
  static auto* registry = new std::unordered_map<const QWidget*, Control*>;
  return *registry;
}

QApplication* EnsureApp() {
  static QApplication* app = [] {
    auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (existing == nullptr) {
      // Lives to the end of the process: widgets of forms destroyed late still need it.
      static int argc = 1;
      static char name[] = "tabrivant-setup";
      static char* argv[] = {name, nullptr};
      existing = new QApplication(argc, argv);
    }
    QApplication::setFont(ChooseFont());
    QObject::connect(existing, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
      auto it = Registry().find(now);
      if (it == Registry().end()) return;
      if (Form* form = it->second->form()) form->set_focused_control(it->second);
    });
    return existing;
  }();
  return app;
}

// Latin-1 caption to Qt text; '\r', '\n' and "\r\n" become one line break.
QString ToQt(const std::string& text) {
  QString s = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// A caption without its shortcut marks, for accessible names.
QString Plain(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != '&') {
      out += caption[i];
    } else if (i + 1 < caption.size()) {
      out += caption[++i];  // the letter after a mark, or the second '&' of "&&"
    }
  }
  return ToQt(out);
}

// The event loop of Application::Run, while it runs.
QEventLoop* g_main_loop = nullptr;

class QtPeer;

// The form's window: reports geometry, activation, keys and closing to the model.
class FormWidget : public QWidget {
 public:
  FormWidget(Form& form, QtPeer& peer) : form_(form), peer_(peer) {}

 protected:
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  Form& form_;
  QtPeer& peer_;
  bool activation_posted_ = false;
};

// A push button whose Alt shortcut presses it at once, through the model's key handling.
class ButtonWidget : public QPushButton {
 public:
  explicit ButtonWidget(Button& button, QWidget* parent) : QPushButton(parent), button_(button) {}

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::Shortcut) {
      if (Form* form = button_.form()) {
        form->PressAlt(button_.Shortcut());
      } else if (button_.Usable()) {
        button_.Click();
      }
      return true;
    }
    return QPushButton::event(e);
  }

 private:
  Button& button_;
};

class QtPeer : public UiPeer {
 public:
  explicit QtPeer(Control& control) : UiPeer(control) {}

  // Takes `widget` as the control's widget (owned: deleted with the peer unless Qt deleted it
  // with its parent first).
  void Attach(QWidget* widget) {
    widget_ = widget;
    Registry()[widget] = &control();
    QObject::connect(widget, &QObject::destroyed, [widget] { Registry().erase(widget); });
  }

  ~QtPeer() override {
    if (!widget_.isNull()) {
      Registry().erase(widget_.data());
      delete widget_.data();
    }
  }

  QWidget* widget() const { return widget_.data(); }

  void Focus() override {
    if (!widget_.isNull()) widget_->setFocus(Qt::OtherFocusReason);
  }

  // The host changed the window's geometry: tell the model.
  void PushGeometryToModel() {
    if (widget_.isNull()) return;
    const QPoint corner = widget_->frameGeometry().topLeft();
    const QSize client = widget_->size();
    ReportFormGeometry(backend::Rect{corner.x(), corner.y(), client.width() + kNominalFrameWidth,
                                     client.height() + kNominalFrameHeight},
                       backend::Size{client.width(), client.height()});
  }

  // The window was closed by the user: hidden, as the model should know.
  void PushHiddenToModel() { ReportHidden(); }

 protected:
  bool HasHostControl() const override { return !widget_.isNull(); }
  void BeginShow() override { signals_were_blocked_ = widget_->blockSignals(true); }
  void EndShow() override {
    if (!widget_.isNull()) widget_->blockSignals(signals_were_blocked_);
  }
  void ShowBounds(const backend::Rect& r) override;
  void ShowVisible(bool visible) override;
  void ShowEnabled(bool enabled) override { widget_->setEnabled(enabled); }
  void ShowTabOrder() override { ScheduleRetab(); }
  void ShowText(const std::string& caption) override;
  void ShowDefault(bool is_default) override {
    static_cast<QPushButton*>(widget_.data())->setDefault(is_default);
  }
  void ShowChecked(bool checked) override;
  void ShowItems(const CheckListBox& model) override;
  void ShowItemChecks(const CheckListBox& model) override;
  void ShowItemHeight(int height) override;
  void ShowCurrentItem(int index) override {
    static_cast<QListWidget*>(widget_.data())->setCurrentRow(index);
  }

 private:
  // The control's tab order (or a new control) changed: the form's focus chain is rebuilt
  // once the current handler is done.
  void ScheduleRetab();
  void ApplyTabOrder();

  QPointer<QWidget> widget_;
  bool signals_were_blocked_ = false;
  bool retab_pending_ = false;
  int item_height_ = 0;  // of a check list box's items
};

QtPeer* PeerOf(const Control& control) { return dynamic_cast<QtPeer*>(control.peer()); }

void QtPeer::ShowBounds(const backend::Rect& r) {
  if (control().kind() == ControlKind::kForm) {
    widget_->move(r.left, r.top);
    widget_->resize(std::max(0, r.width - kNominalFrameWidth),
                    std::max(0, r.height - kNominalFrameHeight));
  } else {
    widget_->setGeometry(r.left, r.top, r.width, r.height);
  }
}

void QtPeer::ShowVisible(bool visible) {
  QWidget* w = widget_.data();
  if (!visible && !w->isWindow()) {
    // Qt would hand the focus of a control being hidden to the next one in the chain, which
    // may be the Cancel button; as in a dialog, the window itself takes it, so that Enter goes
    // to the default button.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && (focus == w || w->isAncestorOf(focus))) {
      w->window()->setFocus(Qt::OtherFocusReason);
    }
  }
  w->setVisible(visible);
}

void QtPeer::ShowText(const std::string& caption) {
  QWidget* w = widget_.data();
  switch (control().kind()) {
    case ControlKind::kForm:
      w->setWindowTitle(ToQt(caption));
      w->setAccessibleName(ToQt(caption));
      return;
    case ControlKind::kLabel: {
      auto* label = static_cast<QLabel*>(w);
      label->setText(ToQt(caption));
      label->setAccessibleName(label->text());
      return;
    }
    case ControlKind::kButton:
    case ControlKind::kRadioButton:
      static_cast<QAbstractButton*>(w)->setText(ToQt(caption));
      w->setAccessibleName(Plain(caption));
      return;
    default:
      return;
  }
}

void QtPeer::ShowChecked(bool checked) {
  auto* radio = static_cast<QRadioButton*>(widget_.data());
  if (checked == radio->isChecked()) return;
  // An exclusive radio button cannot be unchecked directly.
  radio->setAutoExclusive(false);
  radio->setChecked(checked);
  radio->setAutoExclusive(true);
}

void QtPeer::ShowItems(const CheckListBox& model) {
  auto* list = static_cast<QListWidget*>(widget_.data());
  if (list->count() != model.count()) {
    list->clear();
    for (int i = 0; i < model.count(); ++i) {
      auto* item = new QListWidgetItem(ToQt(model.item(i)), list);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
  }
  for (int i = 0; i < list->count(); ++i) {
    list->item(i)->setSizeHint(QSize(0, item_height_));
    list->item(i)->setText(ToQt(model.item(i)));
  }
  ShowItemChecks(model);
  list->setCurrentRow(model.item_index());
}

void QtPeer::ShowItemChecks(const CheckListBox& model) {
  auto* list = static_cast<QListWidget*>(widget_.data());
  for (int i = 0; i < list->count() && i < model.count(); ++i) {
    list->item(i)->setCheckState(model.checked(i) ? Qt::Checked : Qt::Unchecked);
  }
}

void QtPeer::ShowItemHeight(int height) {
  item_height_ = height;
  auto* list = static_cast<QListWidget*>(widget_.data());
  for (int i = 0; i < list->count(); ++i) list->item(i)->setSizeHint(QSize(0, height));
}

void QtPeer::ScheduleRetab() {
  Control* root = &control();
  while (root->parent() != nullptr) root = root->parent();
  QtPeer* top = PeerOf(*root);
  if (top == nullptr || top->retab_pending_ || top->widget_.isNull()) return;
  top->retab_pending_ = true;
  QTimer::singleShot(0, top->widget_.data(), [top] {
    top->retab_pending_ = false;
    top->ApplyTabOrder();
  });
}

// Chains the focusable widgets of the form in the model's tab order: each container's
// children by their tab order, depth first.
void QtPeer::ApplyTabOrder() {
  std::vector<QWidget*> chain;
  for (const Control* c : ControlsInTabOrder(control())) {
    QWidget* w = qt::WidgetOf(*c);
    if (w != nullptr && w->focusPolicy() != Qt::NoFocus) chain.push_back(w);
  }
  for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void FormWidget::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (activation_posted_) return;
  activation_posted_ = true;
  // The first show activates the form once the loop runs, whether or not a window manager
  // ever hands the window the focus.
  QTimer::singleShot(0, this, [this] {
    // The model centred the outer size it knew; now that the host has framed the window,
    // centre the real outer size.
    if (const QScreen* screen = this->screen()) {
      const QRect desk = screen->availableGeometry();
      const QSize outer = frameGeometry().size();
      move(desk.x() + std::max(0, (desk.width() - outer.width()) / 2),
           desk.y() + std::max(0, (desk.height() - outer.height()) / 2));
    }
    peer_.PushGeometryToModel();
    form_.Activate();
  });
}

void FormWidget::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && activation_posted_) {
    form_.Activate();  // runs the event only the first time
  }
}

void FormWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  peer_.PushGeometryToModel();
}

void FormWidget::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  peer_.PushGeometryToModel();
}

void FormWidget::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  bool handled = false;
  if (mods == Qt::NoModifier && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    handled = form_.PressKey(Key::kEnter);
  } else if (mods == Qt::NoModifier && e->key() == Qt::Key_Escape) {
    handled = form_.PressKey(Key::kEscape);
  } else if (mods == Qt::AltModifier && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
    handled = form_.PressAlt(static_cast<char>('A' + (e->key() - Qt::Key_A)));
  }
  if (handled) {
    e->accept();
  } else {
    QWidget::keyPressEvent(e);
  }
}

void FormWidget::closeEvent(QCloseEvent* e) {
  // The form decides what closing means; by default the main window ends the program.
  QWidget::closeEvent(e);
  form_.UserClosed();
  peer_.PushHiddenToModel();
}

QWidget* ParentWidget(const Control& control) {
  return control.parent() != nullptr ? qt::WidgetOf(*control.parent()) : nullptr;
}

}  // namespace

namespace qt {

QWidget* WidgetOf(const Control& control) {
  QtPeer* peer = PeerOf(control);
  return peer != nullptr ? peer->widget() : nullptr;
}

QFont FormFont() {
  EnsureApp();
  return QApplication::font();
}

}  // namespace qt

namespace backend {

void InitializeHost() { EnsureApp(); }

void TitleChanged(const std::string& title) {
  EnsureApp();
  QGuiApplication::setApplicationDisplayName(QString::fromLatin1(title.c_str()));
}

std::unique_ptr<UiPeer> CreatePeer(Control& control) {
  EnsureApp();
  QWidget* parent = ParentWidget(control);
  QWidget* widget = nullptr;
  std::unique_ptr<QtPeer> peer;
  switch (control.kind()) {
    case ControlKind::kForm: {
      peer = std::make_unique<QtPeer>(control);
      auto* window = new FormWidget(static_cast<Form&>(control), *peer);
      window->setWindowFlags(Qt::Window);
      window->setBackgroundRole(QPalette::Button);
      window->setAutoFillBackground(true);
      peer->Attach(window);
      return peer;
    }
    case ControlKind::kPanel: {
      auto* frame = new QFrame(parent);
      frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
      frame->setLineWidth(1);
      widget = frame;
      break;
    }
    case ControlKind::kLabel: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(false);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setMargin(0);
      label->setIndent(0);
      widget = label;
      break;
    }
    case ControlKind::kButton: {
      auto* button = new ButtonWidget(static_cast<Button&>(control), parent);
      button->setAutoDefault(false);
      QObject::connect(button, &QPushButton::clicked, [&control] { control.Click(); });
      widget = button;
      break;
    }
    case ControlKind::kRadioButton: {
      auto* radio = new QRadioButton(parent);
      radio->setAutoExclusive(true);
      auto& model = static_cast<RadioButton&>(control);
      QObject::connect(radio, &QRadioButton::toggled, [&model](bool on) { model.SetChecked(on); });
      QObject::connect(radio, &QRadioButton::clicked, [&model] { model.Click(); });
      widget = radio;
      break;
    }
    case ControlKind::kCheckListBox: {
      auto* list = new QListWidget(parent);
      list->setUniformItemSizes(true);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      auto& model = static_cast<CheckListBox&>(control);
      QObject::connect(list, &QListWidget::itemChanged, [&model, list](QListWidgetItem* item) {
        model.SetChecked(list->row(item), item->checkState() == Qt::Checked);
      });
      QObject::connect(list, &QListWidget::currentRowChanged,
                       [&model](int row) { model.SetItemIndex(row); });
      // A mouse click on an item (the check mark toggled first); the space bar does not click.
      QObject::connect(list, &QListWidget::itemClicked,
                       [&model](QListWidgetItem*) { model.Click(); });
      widget = list;
      break;
    }
  }
  peer = std::make_unique<QtPeer>(control);
  peer->Attach(widget);
  return peer;
}

Size MeasureText(const Control& /*control*/, const std::string& text) {
  EnsureApp();
  const QFontMetrics fm(QApplication::font());
  // As QLabel measures its text (bounding box, so overhanging glyphs are not clipped); an
  // empty text still takes one line.
  const QRect box = fm.boundingRect(QRect(0, 0, 0x7fff, 0x7fff),
                                    Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, ToQt(text));
  return Size{box.width(), std::max(box.height(), fm.height())};
}

Size DefaultFrame() { return Size{kNominalFrameWidth, kNominalFrameHeight}; }

Rect Desktop() {
  EnsureApp();
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return Rect{0, 0, 1024, 768};
  const QRect r = screen->availableGeometry();
  return Rect{r.x(), r.y(), r.width(), r.height()};
}

void RunLoop(Application& app, Form& form) {
  EnsureApp();
  QEventLoop loop;
  QEventLoop* outer = std::exchange(g_main_loop, &loop);
  form.Show();
  if (!app.terminated()) loop.exec();
  g_main_loop = outer;
}

void ProcessPending() {
  EnsureApp();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TerminateRequested() {
  // Only sets the loop's flag: the loop sees it when the running handlers have returned.
  if (g_main_loop != nullptr) g_main_loop->exit(0);
}

void ResetHost() {}

MessageAnswer ShowErrorBox(const std::string& text, MessageButtons buttons) {
  EnsureApp();
  QWidget* owner = nullptr;
  if (Form* main = App().main_form()) {
    QWidget* w = qt::WidgetOf(*main);
    if (w != nullptr && w->isVisible()) owner = w;
  }
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), ToQt(text), QMessageBox::NoButton,
                  owner);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  if (buttons == MessageButtons::kYesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
  }
  box.exec();
  if (buttons == MessageButtons::kOk) return MessageAnswer::kOk;
  // Closed without a button (the title bar's close, Esc) counts as No.
  return box.clickedButton() == box.button(QMessageBox::Yes) ? MessageAnswer::kYes
                                                             : MessageAnswer::kNo;
}

void SoundBeep() {
  EnsureApp();
  QApplication::beep();
}

}  // namespace backend
}  // namespace platform
