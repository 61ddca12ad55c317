// Walks of the wizard in its real window on the Qt backend (run with QT_QPA_PLATFORM=offscreen,
// or on any display): InstForm built from its form description, driven by keys and mouse
// clicks through QTest, every screen read back from the Qt widgets. The drives are temporary
// folders (C:, D:, A: and E:); the disk set lies in E:\WIZ\ beside the program
// E:\WIZ\SETUP.EXE. Screenshots of the screens whose layout is checked go to the build folder
// as wizard_step0.png, wizard_step2.png, ... (CMake runs those checks again at the display
// scales 1.5 and 2 and at a font dpi of 144, their pictures named apart).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "diskset/state.h"
#include "diskset/writer.h"
#include "platform/testing/fault_file_system.h"
#include "platform/testing/stand_in_launchers_posix.h"
#include "platform/testing/temp_drives.h"
#include "platform/widgets/ui.h"
#include "platform/widgets/ui_qt.h"
#include "wizard/dos_setup.h"
#include "wizard/sample_disk_set.h"

#ifndef TABRIVANT_SCREENSHOT_DIR
// When the build gives no folder, the screenshots are saved in the current working directory.
#define TABRIVANT_SCREENSHOT_DIR "."
#endif

namespace wizard {
namespace {

namespace fs = std::filesystem;
using platform::testing::CanonicalHostPath;
using platform::testing::FaultFileSystem;
using platform::testing::HasNoChildren;
using platform::testing::StandInLaunchers;
using platform::testing::TempDrives;

using testing::kProgramPath;
using testing::kSourceDir;
using testing::SampleFile;

// Whether the host folder holds exactly the files `expected`, with their bytes. A failure
// names the files and their sizes, not their bytes.
::testing::AssertionResult FolderHolds(const std::string& host_folder,
                                       const std::vector<SampleFile>& expected) {
  // A file name listed twice in `expected` keeps its first bytes, because building a map from a
  // range skips keys that are already present.
  std::map<std::string, std::string> want(expected.begin(), expected.end());
  std::map<std::string, std::string> have;
  // The error_code form of the iterator yields no entries for a missing or unreadable folder
  // instead of throwing, so `have` stays empty and the listing below shows nothing held.
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(host_folder, ec)) {
    // A subfolder counts as "<folder>", so an unexpected one still breaks the match; a file that
    // cannot be read counts as empty.
    have[e.path().filename().string()] =
        e.is_directory() ? "<folder>" : TempDrives::ReadHostFile(e.path().string()).value_or("");
  }
  // The match is exact: an extra file, a missing file or any byte difference fails.
  if (have == want) return ::testing::AssertionSuccess();
  auto list = [](const std::map<std::string, std::string>& files) {
    std::string text;
    for (const auto& [name, bytes] : files) {
      text += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
    }
    return text;
  };
  // For example, have {A: 3 bytes} and want {A: 4 bytes, B: 2 bytes} gives "<folder> holds A (3
  // bytes); expected A (4 bytes) B (2 bytes)", and the loop below adds "; A differs".
  auto failure = ::testing::AssertionFailure()
                 << host_folder << " holds" << list(have) << "; expected" << list(want);
  // Only names present on both sides with different bytes get "differs"; missing or extra names
  // show only in the two listings.
  for (const auto& [name, bytes] : want) {
    auto it = have.find(name);
    if (it != have.end() && it->second != bytes) failure << "; " << name << " differs";
  }
  return failure;
}

// ---- What a screen shows --------------------------------------------------------------------

// One screen as the Qt widgets show it.
struct Screen {
  // Read turns the label's '\n' into '\r', so the constants below can be written with the wizard's
  // own line breaks.
  std::string text;          // Label1, with '\r' for its line breaks
  bool choices = false;      // RadioButton1, RadioButton2 and Label2 shown
  bool list = false;         // CheckListBox1 shown
  // The default "x-" (disks checked, install unchecked) is what Read finds on the update screens,
  // because it reads the items even while the list is hidden.
  std::string marks = "x-";  // the list's check marks: disks action, install action
  bool back = false;         // BackBut shown
  std::string next = "&Next >";
  bool next_shown = true;
  bool next_enabled = true;
  bool cancel = true;  // CanBut shown
  // The defaulted equality lets one EXPECT_EQ compare a whole screen, field by field.
  bool operator==(const Screen&) const = default;
};

// googletest finds this PrintTo by argument lookup and uses it to print a Screen in a failure
// message; the flags print as 0 or 1.
void PrintTo(const Screen& s, std::ostream* os) {
  *os << "{text \"" << s.text << "\", choices " << s.choices << ", list " << s.list << " "
      << s.marks << ", back " << s.back << ", next \"" << s.next << "\" shown " << s.next_shown
      << " enabled " << s.next_enabled << ", cancel " << s.cancel << "}";
}

constexpr char kChooseJob[] =
    "An older version of Tabrivant was not found on this computer.\r\r"
    "Choose an option from below and click Next to continue.";
constexpr char kUpdateOverview[] =
    "This procedure will create diskettes to update\rTabrivant to version 5.0 on another "
    "computer.\r\rThree diskettes are required.\r\rClick on Next to continue.";
constexpr char kFullOverview[] =
    "This procedure will do any of the following:\r\r"
    "1.  Create diskettes to install Tabrivant 5.0\r    on any other computer.\r\r"
    "2.  Begin the installation of Tabrivant 5.0\r    on this computer.\r\r"
    "Click on Next to continue.";
constexpr char kActionList[] =
    "Check what you want to do below.\r\r"
    "If \"Create Tabrivant install diskettes\" is checked,\r"
    "3 empty 3-1/2\" floppy diskettes are required.";
constexpr char kFirstDisk[] =
    "3 empty diskettes are required.\r\r"
    "Insert empty floppy disk 1 and click on Next to continue.";
constexpr char kSecondDisk[] = "Insert empty floppy disk 2 and click on Next to continue.";
constexpr char kThirdDisk[] = "Insert empty floppy disk 3 and click on Next to continue.";
constexpr char kUpdateDone[] =
    "Update disks for Tabrivant 5.0 have been created.\r"
    "Take the 3 disks to any computer that has Tabrivant,\r"
    "insert disk 1 and enter A:\\INSTALL at the DOS prompt,\r"
    "or if using Windows: Click on Start, then Run and\r"
    "enter A:\\INSTALL and click on OK.";
constexpr char kReadyToInstall[] = "Click on Next to install Tabrivant version 5.0";

// Only the text and the choices are set, so step 0 shows no list and no Back, marks "x-", "&Next
// >" shown and enabled, and Cancel shown.
const Screen kStep0{.text = kChooseJob, .choices = true};
const Screen kUpdateStep2{.text = kUpdateOverview, .back = true};
const Screen kUpdateStep4{.text = kFirstDisk, .back = true};
const Screen kUpdateStep5{.text = kSecondDisk, .back = true};
const Screen kUpdateStep6{.text = kThirdDisk, .back = true};
// On the last update screen, Next reads "&Finish" and both Back and Cancel are hidden.
const Screen kUpdateStep7{.text = kUpdateDone, .next = "&Finish", .cancel = false};
// The full-mode overview differs from the update one in its marks ("-x") and in having no Back.
const Screen kFullStep2{.text = kFullOverview, .marks = "-x"};
// In the walks, Next is enabled only while at least one mark is checked: "--" goes with false,
// "x-" and "-x" go with true.
Screen FullStep3(const char* marks, bool next_enabled) {
  return Screen{.text = kActionList,
                .list = true,
                .marks = marks,
                .back = true,
                .next_enabled = next_enabled};
}
// Step 8 keeps the marks chosen on step 3 and shows Back.
const Screen kFullStep8{.text = kReadyToInstall, .marks = "-x", .back = true};

// ---- Inputs -----------------------------------------------------------------------------------

enum class Input {
  kEnter,         // Enter to the focused widget
  kAltN,          // Alt+N
  kAltB,          // Alt+B
  kClickNext,     // mouse click on NextBut
  kClickBack,     // mouse click on BackBut
  kClickRadio2,   // mouse click on RadioButton2
  kClickDisks,    // mouse click on the check box of the disks action
  kClickInstall,  // mouse click on the check box of the install action
};

// Gives each input a name for SCOPED_TRACE, so a failing move says which input it was.
const char* InputName(Input input) {
  switch (input) {
    case Input::kEnter:
      return "Enter";
    case Input::kAltN:
      return "Alt+N";
    case Input::kAltB:
      return "Alt+B";
    case Input::kClickNext:
      return "click Next";
    case Input::kClickBack:
      return "click Back";
    case Input::kClickRadio2:
      return "click RadioButton2";
    case Input::kClickDisks:
      return "click the disks action";
    case Input::kClickInstall:
      return "click the install action";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "?";
}

// ---- The fixture ------------------------------------------------------------------------------

class QtWizard : public ::testing::Test {
 protected:
  // The program path, a clean wizard state and a fresh App come first; the disk set is written
  // last, before any form exists, so the form's Initialize finds it in place.
  QtWizard() {
    faults_.SetProgramPath(kProgramPath);
    ResetWizardState();
    platform::App().Reset();
    platform::App().Initialize();
    drives_.MakeDir(kSourceDir);
    // ADD_FAILURE marks the test as failed but lets it go on, which a constructor needs because it
    // has no result to return.
    if (!diskset::WriteDiskSet(kSourceDir, sample_.Image(1), sample_.Image(2), sample_.Image(3))) {
      ADD_FAILURE() << "cannot write the disk set";
    }
  }

  // The form goes first, while the App that made its widgets is still set up; then the App and the
  // global wizard state are reset so the next test starts clean.
  ~QtWizard() override {
    form_.reset();
    platform::App().Reset();
    ResetWizardState();
  }

  // Puts both marker files of an older installation into C:\TABRIVAN.
  void MakeInstallation() {
    // Both files together mark an older installation; the walks with `installation` set open in
    // full mode at step 2.
    drives_.WriteFile("C:\\TABRIVAN\\SCORE.OVR", "old overlay");
    drives_.WriteFile("C:\\TABRIVAN\\QORM3.EXE", "old program");
  }

  // Creates InstForm and runs the message loop, as the program does. `walk` runs inside the
  // loop once Initialize has run and the window is active; the loop then ends, unless the
  // walk ended the program already. A message box that shows up is recorded in boxes_ and
  // closed, so a walk never hangs on one.
  void Run(const std::function<void()>& walk) {
    std::string error;
    form_ = CreateInstForm(error);
    // An ASSERT in this void method returns from Run, so no message loop starts when the form
    // cannot be built.
    ASSERT_NE(form_, nullptr) << error;
    // Keeps the form's own activation handler so the wrapper below runs it first, letting
    // Initialize set up step 0 or step 2 before the walk reads anything.
    std::function<void()> initialize = form_->on_activate;
    form_->on_activate = [this, initialize, walk] {
      initialize();
      // A zero-delay timer runs the walk on a later pass of the loop, after the activation handler
      // has returned, so the walk is not nested inside that event.
      QTimer::singleShot(0, [this, walk] {
        // Keys are delivered only to the focused widget of an active window, so the walk waits
        // until the window is active; offscreen, the activation is requested here explicitly.
        window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
        walk();
        // Ends the loop once the walk returns, including when an ASSERT inside the walk returned
        // early.
        platform::App().Terminate();
      });
    };
    // A step that opens a message box runs that box's modal loop inside the step. Timers still
    // fire there, so polling every 50 ms closes the box, records its text and lets the step
    // return.
    QTimer box_watch;
    QObject::connect(&box_watch, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes_.push_back(box->text().toStdString());
        box->close();
      }
    });
    box_watch.start(50);
    // A walk still running after 60 seconds is failed, and the program is ended, so the suite
    // never hangs.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      ADD_FAILURE() << "the walk did not end in time";
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      platform::App().Terminate();
    });
    watchdog.start(60000);
    platform::App().SetTitle("Tabrivant Setup");
    platform::App().CreateForm(*form_);
    // Blocks until Terminate. box_watch and watchdog live on this stack frame, so they stop when
    // Run returns.
    platform::App().Run();
  }

  TInstForm& form() { return *form_; }
  // Maps the form to the QWidget that the Qt backend made for it.
  QWidget* window() const { return platform::qt::WidgetOf(*form_); }
  template <typename W>
  W* widget(const platform::Control* control) const {
    // qobject_cast gives null when the widget is of another class; the callers dereference the
    // result directly, so each control must have the class they ask for.
    return qobject_cast<W*>(platform::qt::WidgetOf(*control));
  }

  // The screen as the widgets show it.
  Screen Read() const {
    Screen s;
    // Qt labels break lines with '\n'; swapping it for '\r' makes the text comparable with the
    // wizard's captions.
    s.text = widget<QLabel>(form_->Label1)->text().replace('\n', '\r').toStdString();
    s.choices = widget<QRadioButton>(form_->RadioButton1)->isVisible();
    // The choice group is shown as one: RadioButton2 and Label2 must be visible exactly when
    // RadioButton1 is. Only RadioButton1 sets `choices`.
    EXPECT_EQ(widget<QRadioButton>(form_->RadioButton2)->isVisible(), s.choices);
    EXPECT_EQ(widget<QLabel>(form_->Label2)->isVisible(), s.choices);
    auto* list = widget<QListWidget>(form_->CheckListBox1);
    s.list = list->isVisible();
    // The marks are rebuilt from every item, whether or not the list is shown; for example, disks
    // checked and install unchecked give "x-".
    s.marks.clear();
    for (int i = 0; i < list->count(); ++i) {
      s.marks += list->item(i)->checkState() == Qt::Checked ? 'x' : '-';
    }
    s.back = widget<QPushButton>(form_->BackBut)->isVisible();
    auto* next = widget<QPushButton>(form_->NextBut);
    s.next = next->text().toStdString();
    s.next_shown = next->isVisible();
    s.next_enabled = next->isEnabled();
    s.cancel = widget<QPushButton>(form_->CanBut)->isVisible();
    return s;
  }

  // Sends `input` as a user makes it: keys to the widget with the focus, clicks at the
  // middle of a button or radio button, or on the check box of a list item.
  void Send(Input input) {
    // Keys go where a user's keys would go: the focused widget, or the window when nothing has
    // focus.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) focus = window();
    switch (input) {
      case Input::kEnter:
        // Which button answers Enter depends on the focus and on the default button, which is what
        // the Enter moves of the walks check.
        QTest::keyClick(focus, Qt::Key_Return);
        break;
      case Input::kAltN:
        QTest::keyClick(focus, Qt::Key_N, Qt::AltModifier);
        break;
      case Input::kAltB:
        QTest::keyClick(focus, Qt::Key_B, Qt::AltModifier);
        break;
      case Input::kClickNext:
        QTest::mouseClick(widget<QPushButton>(form_->NextBut), Qt::LeftButton);
        break;
      case Input::kClickBack:
        QTest::mouseClick(widget<QPushButton>(form_->BackBut), Qt::LeftButton);
        break;
      case Input::kClickRadio2: {
        auto* radio = widget<QRadioButton>(form_->RadioButton2);
        // The click lands 8 pixels from the left edge, at half the height (for example (8, 10) on
        // a 20-pixel-tall button), so it lands near the caption's start, not at the button's
        // middle.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        break;
      }
      case Input::kClickDisks:
      case Input::kClickInstall: {
        auto* list = widget<QListWidget>(form_->CheckListBox1);
        // Builds the style option the view would use for the item, with a check indicator, so the
        // style reports where it draws the check box; a click elsewhere on the row only selects
        // the item.
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualItemRect(
            list->item(input == Input::kClickDisks ? kDisksAction : kInstallAction));
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        // Item rectangles are in viewport coordinates, so the click goes to the viewport, not to
        // the list widget.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
        break;
      }
    }
  }

  // Saves the window as TABRIVANT_SCREENSHOT_DIR/`name` and checks that every text of the
  // screen fits its control and that no two shown controls on the panel overlap.
  void CheckLayoutAndSave(const char* name) {
    SCOPED_TRACE(name);
    auto* panel = widget<QFrame>(form_->Panel1);
    std::vector<QWidget*> shown;
    // Only the panel's direct children count, and hidden ones are skipped, so controls of other
    // steps cannot clash with the shown ones.
    for (QWidget* w : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (w->isVisible()) shown.push_back(w);
    }
    // contentsRect leaves out the panel's frame, so a child that overlaps the border also fails.
    const QRect inside = panel->contentsRect();
    for (QWidget* w : shown) {
      const std::string what =
          w->metaObject()->className() + (" \"" + w->accessibleName().toStdString() + "\"");
      EXPECT_TRUE(inside.contains(w->geometry())) << what << " reaches out of the panel";
      if (auto* label = qobject_cast<QLabel*>(w)) {
        // A label whose size hint exceeds its size shows clipped text.
        EXPECT_LE(label->sizeHint().width(), label->width()) << what << " is cut off";
        EXPECT_LE(label->sizeHint().height(), label->height()) << what << " is cut off";
      }
      if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        // The caption starts after the indicator and the spacing.
        const QFontMetrics fm = radio->fontMetrics();
        // The width a radio button needs is its indicator plus the spacing plus its caption's
        // advance; for example, 13 + 4 + 300 needs a width of at least 317.
        const int needed = radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                           radio->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) +
                           fm.horizontalAdvance(radio->text());
        EXPECT_LE(needed, radio->width()) << what << " is cut off";
        EXPECT_LE(fm.height(), radio->height()) << what << " is cut off";
      }
      // Each pair is checked from both sides, so one overlap is reported twice, once under each
      // widget's name.
      for (QWidget* other : shown) {
        if (other != w && other->geometry().intersects(w->geometry())) {
          ADD_FAILURE() << what << " overlaps " << other->metaObject()->className() << " \""
                        << other->accessibleName().toStdString() << "\"";
        }
      }
    }
    // The buttons sit outside the panel. A caption is measured without its '&' (so "&Next >" is
    // measured as "Next >") and needs 8 pixels of margin; no button may touch the panel.
    for (platform::Button* b : {form_->BackBut, form_->NextBut, form_->CanBut}) {
      auto* button = widget<QPushButton>(b);
      const int text_width =
          button->fontMetrics().horizontalAdvance(QString::fromStdString(b->caption()).remove('&'));
      EXPECT_LE(text_width + 8, button->width()) << b->name() << " cut off";
      EXPECT_FALSE(panel->geometry().intersects(button->geometry())) << b->name();
    }
    // Runs at another display scale name their pictures apart (TABRIVANT_SHOT_PREFIX).
    const QString path = QDir(TABRIVANT_SCREENSHOT_DIR)
                             .filePath(qEnvironmentVariable("TABRIVANT_SHOT_PREFIX") + name);
    // grab renders the window as shown now; save picks PNG from the ".png" suffix and returns
    // false when it cannot write.
    EXPECT_TRUE(window()->grab().save(path)) << path.toStdString();
  }

  // Declared before the drives and the file service, so all three exist when the constructor body
  // writes the disk set.
  const testing::SampleDiskSet sample_;
  // One letter for each temporary drive: C:, D:, A: and E:.
  TempDrives drives_{"cdae"};
  FaultFileSystem faults_;
  // Null until Run builds the form; the destructor clears it before resetting the App.
  std::unique_ptr<TInstForm> form_;
  // Texts of the message boxes that box_watch closed; the tests expect this to stay empty.
  std::vector<std::string> boxes_;
};

// ---- Walks by keyboard and by mouse -------------------------------------------------------------

struct Move {
  Input input;
  // CurrentStep is the wizard's global step number, compared after each input.
  int step;       // CurrentStep afterwards
  Screen screen;  // what the window shows afterwards
};

struct Walk {
  const char* name;
  // Decides where the window opens: step 2 in full mode with an older installation, step 0 without
  // one.
  bool installation;  // an older installation in C:\TABRIVAN
  Screen first;
  std::vector<Move> moves;
};

// Prints only the name in googletest's parameter output, instead of a byte dump of the struct.
void PrintTo(const Walk& w, std::ostream* os) { *os << w.name; }

class QtWizardWalk : public QtWizard, public ::testing::WithParamInterface<Walk> {};

// Compares the first screen, then for each move sends its input and checks both the step and the
// screen; no move may end the program or raise a box.
TEST_P(QtWizardWalk, ScreensFollowTheInputs) {
  const Walk& walk = GetParam();
  if (walk.installation) MakeInstallation();
  Run([&] {
    EXPECT_EQ(Read(), walk.first);
    for (std::size_t i = 0; i < walk.moves.size(); ++i) {
      const Move& m = walk.moves[i];
      SCOPED_TRACE("move " + std::to_string(i + 1) + ": " + InputName(m.input));
      Send(m.input);
      EXPECT_EQ(CurrentStep, m.step);
      EXPECT_EQ(Read(), m.screen);
    }
    EXPECT_FALSE(platform::App().terminated());
  });
  // googletest streams the message only on failure, so front() is reached only when a box was
  // recorded.
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// The update paths go 0, 2, 4 and back; the full paths go 2, 3, 8. In FullModePathByKeyboard,
// unchecking install leaves "--", so Enter and Alt+N leave step 3 unchanged until a mark is
// checked again.
INSTANTIATE_TEST_SUITE_P(
    Paths, QtWizardWalk,
    ::testing::Values(Walk{"UpdatePathByKeyboard",
                           false,
                           kStep0,
                           {
                               {Input::kEnter, 2, kUpdateStep2},
                               {Input::kAltB, 0, kStep0},
                               {Input::kAltN, 2, kUpdateStep2},
                               {Input::kEnter, 4, kUpdateStep4},
                           }},
                      Walk{"UpdatePathByMouse",
                           false,
                           kStep0,
                           {
                               {Input::kClickNext, 2, kUpdateStep2},
                               {Input::kClickBack, 0, kStep0},
                               {Input::kClickNext, 2, kUpdateStep2},
                               {Input::kClickNext, 4, kUpdateStep4},
                           }},
                      Walk{"FullModeChosenOnStep0ByMouse",
                           false,
                           kStep0,
                           {
                               {Input::kClickRadio2, 0, kStep0},
                               {Input::kClickNext, 2, kFullStep2},
                               {Input::kClickNext, 3, FullStep3("-x", true)},
                               {Input::kClickNext, 8, kFullStep8},
                           }},
                      Walk{"FullModePathByKeyboard",
                           true,
                           kFullStep2,
                           {
                               {Input::kEnter, 3, FullStep3("-x", true)},
                               // The list's check boxes are clicked; Next follows them.
                               {Input::kClickInstall, 3, FullStep3("--", false)},
                               {Input::kEnter, 3,
                                FullStep3("--", false)},  // a disabled Next does not answer
                               {Input::kAltN, 3, FullStep3("--", false)},
                               {Input::kClickDisks, 3, FullStep3("x-", true)},
                               {Input::kClickDisks, 3, FullStep3("--", false)},
                               {Input::kClickInstall, 3, FullStep3("-x", true)},
                               {Input::kAltN, 8, kFullStep8},
                               {Input::kAltB, 2, kFullStep2},
                               {Input::kAltN, 3, FullStep3("-x", true)},
                               {Input::kEnter, 8, kFullStep8},
                           }},
                      Walk{"FullModePathByMouse",
                           true,
                           kFullStep2,
                           {
                               {Input::kClickNext, 3, FullStep3("-x", true)},
                               {Input::kClickInstall, 3, FullStep3("--", false)},
                               {Input::kClickNext, 3, FullStep3("--", false)},
                               {Input::kClickDisks, 3, FullStep3("x-", true)},
                               {Input::kClickDisks, 3, FullStep3("--", false)},
                               {Input::kClickInstall, 3, FullStep3("-x", true)},
                               {Input::kClickNext, 8, kFullStep8},
                               {Input::kClickBack, 2, kFullStep2},
                           }}),
    [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

// ---- Installing, and update floppies, end to end ------------------------------------------------

TEST_F(QtWizard, FullModeInstallsAndLaunchesInstallerByKeyboard) {
  MakeInstallation();
  StandInLaunchers launcher(StandInLaunchers::Which::kXdgOpen);
  Run([&] {
    EXPECT_EQ(Read(), kFullStep2);
    Send(Input::kEnter);
    EXPECT_EQ(Read(), FullStep3("-x", true));
    Send(Input::kEnter);
    EXPECT_EQ(Read(), kFullStep8);
    Send(Input::kEnter);
    // After installing, the step becomes 9 and the program ends; Read then checks that Back and
    // Next are hidden.
    EXPECT_EQ(CurrentStep, 9);
    EXPECT_TRUE(platform::App().terminated()) << "the program did not end after installing";
    const Screen s = Read();
    EXPECT_FALSE(s.back);
    EXPECT_FALSE(s.next_shown);
  });
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();

  // C:\TABRIVAN must hold exactly the sample set's entries, with their bytes.
  EXPECT_TRUE(FolderHolds(drives_.HostPath("C:\\TABRIVAN"), sample_.AllEntries()));

  // The installer was started in its folder, and the wizard did not wait for it.
  const std::optional<StandInLaunchers::Record> record = launcher.Await();
  ASSERT_TRUE(record.has_value()) << "nothing was launched";
  // Both paths are made canonical, so the same folder spelled two ways compares equal.
  EXPECT_EQ(record->cwd, CanonicalHostPath(drives_.HostPath("C:\\TABRIVAN")));
  ASSERT_EQ(record->args.size(), 1u);
  EXPECT_EQ(CanonicalHostPath(record->args[0]),
            CanonicalHostPath(drives_.HostPath("C:\\TABRIVAN\\INSTALL.EXE")));
  EXPECT_FALSE(record->finished);
  EXPECT_TRUE(HasNoChildren()) << "the launch left a child of the wizard behind";
  launcher.Release();
  EXPECT_TRUE(launcher.AwaitFinished());
}

TEST_F(QtWizard, UpdateFloppiesWrittenOneByOneThenFinish) {
  // Three empty floppies; the user swaps them when asked.
  std::string floppies[4];
  for (int n = 1; n <= 3; ++n) {
    floppies[n] = drives_.root() + "/floppy" + std::to_string(n);
    fs::create_directory(floppies[n]);
  }
  // A: starts on floppy 1, which leaving step 4 fills with disk 1.
  drives_.MapDrive('a', floppies[1]);
  Run([&] {
    const Move moves[] = {
        {Input::kEnter, 2, kUpdateStep2},     {Input::kEnter, 4, kUpdateStep4},
        {Input::kEnter, 5, kUpdateStep5},     {Input::kEnter, 6, kUpdateStep6},
        {Input::kClickNext, 7, kUpdateStep7},
    };
    for (const Move& m : moves) {
      SCOPED_TRACE("to step " + std::to_string(m.step));
      // The disk is swapped before each Next that writes one: at step 5, floppies[2] takes disk 2;
      // at step 6, floppies[3] takes disk 3.
      if (CurrentStep >= 5) drives_.MapDrive('a', floppies[CurrentStep - 3]);
      Send(m.input);
      EXPECT_EQ(CurrentStep, m.step);
      EXPECT_EQ(Read(), m.screen);
      // After each floppy is written, Next must still hold the focus, so the user's next Enter
      // presses it again.
      if (m.step >= 5) {
        EXPECT_TRUE(QApplication::focusWidget() == widget<QPushButton>(form().NextBut))
            << "Next lost the focus";
      }
    }
    EXPECT_FALSE(platform::App().terminated());
    // Enter presses the button now labeled "&Finish", which must end the program.
    Send(Input::kEnter);  // "&Finish"
    EXPECT_TRUE(platform::App().terminated()) << "Finish did not end the program";
  });
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();

  // A missing source file reads as "<missing>", so the matching floppy comparison fails instead of
  // matching an empty file.
  const auto source = [&](const std::string& name) {
    return drives_.ReadFile(kSourceDir + name).value_or("<missing>");
  };
  // Disk 1 is DISK1.EXE written as INSTALL.EXE; disks 2 and 3 keep their names; each floppy holds
  // its one file only.
  EXPECT_TRUE(FolderHolds(floppies[1], {{"INSTALL.EXE", source("DISK1.EXE")}}));
  EXPECT_TRUE(FolderHolds(floppies[2], {{"DISK2.BIN", source("DISK2.BIN")}}));
  EXPECT_TRUE(FolderHolds(floppies[3], {{"DISK3.BIN", source("DISK3.BIN")}}));
}

// ---- Screenshots --------------------------------------------------------------------------------

TEST_F(QtWizard, StepZeroLaidOutWithBothChoices) {
  Run([&] {
    EXPECT_EQ(Read(), kStep0);
    // RadioButton1 (update disks) is the default choice; RadioButton2 and Label2 must carry real
    // captions, not empty text or their control names.
    EXPECT_TRUE(widget<QRadioButton>(form().RadioButton1)->isChecked());
    EXPECT_FALSE(widget<QRadioButton>(form().RadioButton2)->isChecked());
    EXPECT_EQ(widget<QRadioButton>(form().RadioButton1)->text(),
              "Create Tabrivant disks to update another computer");
    EXPECT_FALSE(widget<QRadioButton>(form().RadioButton2)->text().isEmpty());
    EXPECT_NE(widget<QLabel>(form().Label2)->text(), "Label2");
    CheckLayoutAndSave("wizard_step0.png");
  });
}

TEST_F(QtWizard, StepsTwoAndThreeLaidOutInFullMode) {
  // The older installation makes the window open at step 2, so the first shot is step 2.
  MakeInstallation();
  Run([&] {
    CheckLayoutAndSave("wizard_step2.png");
    Send(Input::kEnter);
    // An ASSERT here returns only from the walk; Run still ends the loop after it.
    ASSERT_EQ(CurrentStep, 3);
    CheckLayoutAndSave("wizard_step3.png");
    Send(Input::kEnter);
    ASSERT_EQ(CurrentStep, 8);
    CheckLayoutAndSave("wizard_step8.png");
  });
}

TEST_F(QtWizard, UpdateStepsLaidOutToTheEnd) {
  // One folder stands in for every floppy and is emptied before each write.
  fs::create_directory(drives_.root() + "/floppy");
  drives_.MapDrive('a', drives_.root() + "/floppy");
  Run([&] {
    Send(Input::kEnter);
    ASSERT_EQ(CurrentStep, 2);
    CheckLayoutAndSave("wizard_update_step2.png");
    Send(Input::kEnter);
    ASSERT_EQ(CurrentStep, 4);
    CheckLayoutAndSave("wizard_step4.png");
    // Three Enters from step 4 write disks 1, 2 and 3 and lead through steps 5 and 6 to step 7.
    for (int n = 1; n <= 3; ++n) {
      for (const auto& entry : fs::directory_iterator(drives_.root() + "/floppy")) {
        // Emptying the folder gives the wizard a fresh empty diskette; on the first pass it is
        // already empty.
        fs::remove_all(entry.path());  // the next floppy, empty
      }
      Send(Input::kEnter);
    }
    ASSERT_EQ(Read(), kUpdateStep7);
    CheckLayoutAndSave("wizard_step7.png");
  });
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

}  // namespace
}  // namespace wizard
