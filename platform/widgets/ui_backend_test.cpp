// The widget backends' contract, one suite for every host: what the model holds is what the host
// shows (texts, places, marks, visibility), and the user's clicks, keys and window resizes reach
// the model as the model's rules say. Each test program runs it on its own backend through that
// backend's probe (ui_test_probe.h): the headless backend in tabrivant_tests, Qt offscreen in
// tabrivant_qt_tests, Win32 under Wine in tabrivant_win32_ui_tests. What only one host does is
// tested beside it (ui_test.cpp, ui_qt_test.cpp, ui_win32_test.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/testing/sample_form.h"
#include "platform/widgets/ui.h"
#include "platform/widgets/ui_test_probe.h"

namespace platform::testing {

// Prints a place as "(left, top, width x height)", so a failing EXPECT_EQ on two places shows both
// sets of numbers.
std::ostream& operator<<(std::ostream& os, const ShownRect& r) {
  return os << "(" << r.left << ", " << r.top << ", " << r.width << " x " << r.height << ")";
}

namespace {

using Clicks = std::vector<std::string>;

// The model's own place of a control, which the host must show unchanged for every control except
// a radio button (see below).
ShownRect ModelPlace(const Control& c) { return {c.left(), c.top(), c.width(), c.height()}; }

// One parameter of the suite: the name used for the test and the factory that makes a fresh probe
// of the backend this program links.
struct HostProbe {
  const char* name;
  std::unique_ptr<UiProbe> (*make)();
};

// Has gtest print the parameter as its name rather than as raw bytes.
void PrintTo(const HostProbe& host, std::ostream* out) { *out << host.name; }

class UiBackend : public ::testing::TestWithParam<HostProbe> {
 protected:
  void SetUp() override { probe_ = GetParam().make(); }
  // The form and its controls go before the probe resets the host, the same order NewForm keeps.
  void TearDown() override {
    form_.reset();
    probe_->Reset();
  }

  // A new sample form at the wizard's designed size and texts, shown and active; the one
  // before it is gone.
  SampleForm& NewForm() {
    // Called once per case in a loop by some tests, so every call starts from a reset host.
    form_.reset();
    probe_->Reset();
    form_ = std::make_unique<SampleForm>(kWizardFormLayout);
    probe_->Show(form_->form);
    return *form_;
  }

  UiProbe& probe() { return *probe_; }

 private:
  std::unique_ptr<UiProbe> probe_;
  std::unique_ptr<SampleForm> form_;
};

TEST_P(UiBackend, ShowsTheModelsTextsPlacesAndItems) {
  SampleForm& f = NewForm();
  EXPECT_TRUE(probe().Visible(f.form));
  EXPECT_EQ(probe().Text(f.form), "Tabrivant Setup");
  // The client area is reported at the origin with the model's client size.
  EXPECT_EQ(probe().ClientArea(f.form),
            (ShownRect{0, 0, f.form.client_width(), f.form.client_height()}));
  // The empty middle line survives on the host, so the label shows three lines.
  EXPECT_EQ(probe().Text(f.label), "First line\n\nThird line");
  // The probe reports a caption with its '&' marker as the model stores it.
  EXPECT_EQ(probe().Text(f.next), "&Next >");
  EXPECT_EQ(probe().Text(f.radio1), "Create disks to update another computer");
  for (const Control* c :
       std::vector<const Control*>{&f.panel, &f.label, &f.list, &f.back, &f.next, &f.cancel}) {
    EXPECT_EQ(probe().Bounds(*c), ModelPlace(*c)) << c->name();
    EXPECT_TRUE(probe().Visible(*c)) << c->name();
    EXPECT_TRUE(probe().Enabled(*c)) << c->name();
  }
  // A radio button keeps its place and width and is at least as high as designed, centred
  // on its designed row.
  for (const RadioButton* r : {&f.radio1, &f.radio2}) {
    const ShownRect shown = probe().Bounds(*r);
    EXPECT_EQ(shown.left, r->left()) << r->name();
    EXPECT_EQ(shown.width, r->width()) << r->name();
    EXPECT_GE(shown.height, r->height()) << r->name();
    // Compares doubled centres to stay in whole numbers. For example, a designed top of 100 and
    // height of 17 gives 217; shown at top 99 with height 20 it gives 218, which is within 1,
    // because an odd growth cannot be centred exactly.
    EXPECT_LE(std::abs((2 * shown.top + shown.height) - (2 * r->top() + r->height())), 1)
        << r->name();
    EXPECT_FALSE(probe().Checked(*r)) << r->name();
  }
  EXPECT_EQ(probe().Items(f.list),
            (std::vector<std::string>{"Create install diskettes", "Install on this computer"}));
  EXPECT_EQ(probe().ItemHeight(f.list), 25);
  EXPECT_FALSE(probe().ItemChecked(f.list, 0));

  // What the program changes later is shown too.
  f.next.Hide();
  f.cancel.SetEnabled(false);
  f.list.Add("A third item");
  // Index 2 is the item just added, so its mark can only be shown once the new item is.
  f.list.SetChecked(2, true);
  probe().Settle();
  EXPECT_FALSE(probe().Visible(f.next));
  EXPECT_FALSE(probe().Enabled(f.cancel));
  ASSERT_EQ(probe().Items(f.list).size(), 3u);
  EXPECT_TRUE(probe().ItemChecked(f.list, 2));
}

TEST_P(UiBackend, LabelShowsLineBreaksAndAmpersandsAndIsSizedToItsText) {
  SampleForm& f = NewForm();
  // Each case gives the caption set, the text the host must report and its line count. '\r' must
  // come back as '\n', "&&" comes back unchanged, and an empty caption still takes one line of
  // height but no width.
  struct {
    const char* caption;
    const char* shown;
    int lines;
  } const cases[] = {
      {"one line", "one line", 1},
      {"a && b\rsecond, longer line", "a && b\nsecond, longer line", 2},
      {"", "", 1},
  };
  // Taken from the first, one-line case, so the test needs no backend's font metrics.
  int line_height = 0;
  for (const auto& c : cases) {
    f.label.SetCaption(c.caption);
    probe().Settle();
    EXPECT_EQ(probe().Text(f.label), c.shown) << c.caption;
    // The label's model size is measured from its text, and the host shows exactly that place.
    EXPECT_EQ(probe().Bounds(f.label), ModelPlace(f.label)) << c.caption;
    if (line_height == 0) line_height = f.label.height();
    EXPECT_EQ(f.label.height(), c.lines * line_height) << c.caption;
    EXPECT_EQ(f.label.width() > 0, c.caption[0] != '\0') << c.caption;
  }
  EXPECT_GT(line_height, 0);
}

// The designed size is read first, so the program's resize at the end can check that the round
// trip leaves the client area as it was.
TEST_P(UiBackend, AUserResizeAndAProgramResizeLayOutTheAnchoredControls) {
  SampleForm& f = NewForm();
  const int width = f.form.width(), height = f.form.height();
  const ShownRect client = probe().ClientArea(f.form);
  // Resizes the window as a user would; the model's outer size follows exactly, and the client
  // width grows by the same 100 because the frame does not change.
  probe().ResizeWindow(f.form, width + 100, height + 50);
  EXPECT_EQ(f.form.width(), width + 100);
  EXPECT_EQ(f.form.height(), height + 50);
  EXPECT_EQ(f.form.client_width(), client.width + 100);
  EXPECT_EQ(probe().ClientArea(f.form),
            (ShownRect{0, 0, f.form.client_width(), f.form.client_height()}));
  // The places expected after growing by 100 x 50: Next, at (420, 391) at the designed size, moves
  // right 100 and down 50 with the window, while the panel grows.
  struct {
    const Control* control;
    ShownRect shown;  // in the parent's client area
  } const cases[] = {
      {&f.panel, {9, 9, 702, 421}},  {&f.list, {1, 225, 680, 97}},    {&f.back, {48, 441, 75, 25}},
      {&f.next, {520, 441, 75, 25}}, {&f.cancel, {616, 441, 75, 25}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probe().Bounds(*c.control), c.shown) << c.control->name();
  }

  // The program's resize goes through the model and back to the host; the client area must be the
  // one read before, with no rounding drift.
  f.form.Resize(width, height);
  probe().Settle();
  EXPECT_EQ(probe().ClientArea(f.form), client);
  for (const Control* c : std::vector<const Control*>{&f.panel, &f.list, &f.back, &f.next}) {
    EXPECT_EQ(probe().Bounds(*c), ModelPlace(*c)) << c->name();
  }
  EXPECT_EQ(probe().Bounds(f.next), (ShownRect{420, 391, 75, 25}));
}

// Enter, Esc and Alt+letter go through the model: the focused button, the default and the
// cancel button, the shortcuts; hidden or disabled buttons answer nothing. (Where the focus is
// when the window opens is the host's: Qt gives it to a control, Win32 to none.)
TEST_P(UiBackend, DialogKeysPressWhatTheModelSays) {
  enum class Input { kEnter, kEscape, kAltB, kAltN, kAltC };
  struct Case {
    const char* name;
    void (*setup)(SampleForm&, UiProbe&);
    Input input;
    Clicks clicks;
  };
  // Each expected list holds the names of the buttons whose click the model fired, in order; an
  // empty list means no button was pressed.
  const Case cases[] = {
      {"Enter with the focus on a radio button, no button: the default",
       [](SampleForm& f, UiProbe& p) { p.FocusOn(f.radio1); },
       Input::kEnter,
       {"NextBut"}},
      {"Enter with the focus in the list, no button: the default",
       [](SampleForm& f, UiProbe& p) { p.FocusOn(f.list); },
       Input::kEnter,
       {"NextBut"}},
      {"Esc with the focus on a radio button",
       [](SampleForm& f, UiProbe& p) { p.FocusOn(f.radio1); },
       Input::kEscape,
       {"CanBut"}},
      {"Alt+B with the focus on a radio button",
       [](SampleForm& f, UiProbe& p) { p.FocusOn(f.radio1); },
       Input::kAltB,
       {"BackBut"}},
      {"Enter on the focused Cancel",
       [](SampleForm& f, UiProbe&) { f.cancel.SetFocus(); },
       Input::kEnter,
       {"CanBut"}},
      {"Enter on the focused Back",
       [](SampleForm& f, UiProbe&) { f.back.SetFocus(); },
       Input::kEnter,
       {"BackBut"}},
      {"Enter after the focused Cancel hid: the default",
       [](SampleForm& f, UiProbe&) {
         // The focus is moved first and the button hidden after, so Enter finds the focused button
         // gone and falls back to the default.
         f.cancel.SetFocus();
         f.cancel.Hide();
       },
       Input::kEnter,
       {"NextBut"}},
      {"Enter with the default hidden",
       [](SampleForm& f, UiProbe& p) {
         // Even with the focus on a control that is no button, a hidden default leaves Enter
         // without an answer.
         p.FocusOn(f.radio1);
         f.next.Hide();
       },
       Input::kEnter,
       {}},
      {"Enter with the default disabled",
       [](SampleForm& f, UiProbe& p) {
         p.FocusOn(f.radio1);
         f.next.SetEnabled(false);
       },
       Input::kEnter,
       {}},
      {"Esc: the cancel button", [](SampleForm&, UiProbe&) {}, Input::kEscape, {"CanBut"}},
      {"Esc with the cancel button hidden",
       [](SampleForm& f, UiProbe&) { f.cancel.Hide(); },
       Input::kEscape,
       {}},
      {"Esc with the cancel button disabled",
       [](SampleForm& f, UiProbe&) { f.cancel.SetEnabled(false); },
       Input::kEscape,
       {}},
      {"Alt+B", [](SampleForm&, UiProbe&) {}, Input::kAltB, {"BackBut"}},
      {"Alt+B with Back hidden", [](SampleForm& f, UiProbe&) { f.back.Hide(); }, Input::kAltB, {}},
      {"Alt+N", [](SampleForm&, UiProbe&) {}, Input::kAltN, {"NextBut"}},
      {"Alt+N with Next hidden", [](SampleForm& f, UiProbe&) { f.next.Hide(); }, Input::kAltN, {}},
      {"Alt+N with Next disabled",
       [](SampleForm& f, UiProbe&) { f.next.SetEnabled(false); },
       Input::kAltN,
       {}},
      {"Alt+C with Cancel disabled",
       [](SampleForm& f, UiProbe&) { f.cancel.SetEnabled(false); },
       Input::kAltC,
       {}},
      {"Alt+C with the focus in the list",
       [](SampleForm& f, UiProbe& p) { p.FocusOn(f.list); },
       Input::kAltC,
       {"CanBut"}},
  };
  for (const Case& c : cases) {
    // Names the case in any failure; each case runs on a fresh form so that no hide, disable or
    // focus change carries over to the next.
    SCOPED_TRACE(c.name);
    SampleForm& f = NewForm();
    c.setup(f, probe());
    // The setup's changes must be on the host before the key is pressed, or the host would act on
    // the old state.
    probe().Settle();
    switch (c.input) {
      case Input::kEnter:
        probe().PressKey(Key::kEnter);
        break;
      case Input::kEscape:
        probe().PressKey(Key::kEscape);
        break;
      case Input::kAltB:
        probe().PressAlt('b');
        break;
      case Input::kAltN:
        probe().PressAlt('n');
        break;
      case Input::kAltC:
        probe().PressAlt('c');
        break;
    }
    // Exact equality: one extra click fails the case just as a missing one does.
    EXPECT_EQ(f.clicks, c.clicks);
  }
}

TEST_P(UiBackend, TheHostsFocusIsTheModels) {
  SampleForm& f = NewForm();
  // The focus is set through the model; the host must follow, and Enter from the host must then
  // press that button and no other.
  f.back.SetFocus();
  probe().Settle();
  EXPECT_EQ(probe().Focused(f.form), &f.back);
  probe().PressKey(Key::kEnter);
  EXPECT_EQ(f.form.focused_button(), &f.back);
  EXPECT_EQ(f.clicks, Clicks{"BackBut"});
}

TEST_P(UiBackend, RadioButtonsFollowTheMouseAndTheProgram) {
  SampleForm& f = NewForm();
  f.radio1.SetChecked(true);
  probe().Settle();
  EXPECT_TRUE(probe().Checked(f.radio1));
  // A click through the host checks radio2 and clears radio1 in the model, the host shows both
  // marks, and one click event fires.
  probe().Click(f.radio2);
  EXPECT_TRUE(f.radio2.checked());
  EXPECT_FALSE(f.radio1.checked());
  EXPECT_TRUE(probe().Checked(f.radio2));
  EXPECT_FALSE(probe().Checked(f.radio1));
  EXPECT_EQ(f.clicks, Clicks{"RadioButton2"});
  f.radio2.SetChecked(false);  // the program may clear the whole group
  probe().Settle();
  // After the program clears the last mark, no radio button in the group is checked on the host
  // either.
  EXPECT_FALSE(probe().Checked(f.radio2));
}

TEST_P(UiBackend, CheckListTogglesByCheckBoxClickAndSpaceBar) {
  SampleForm& f = NewForm();
  // A click on the check box flips the mark and fires one click event.
  probe().ClickItem(f.list, 0, /*on_check_box=*/true);
  EXPECT_TRUE(f.list.checked(0));
  EXPECT_TRUE(probe().ItemChecked(f.list, 0));
  EXPECT_EQ(f.clicks, Clicks{"CheckListBox1"});

  probe().ClickItem(f.list, 1, /*on_check_box=*/false);  // the click event, no toggle
  EXPECT_FALSE(f.list.checked(1));
  // A click on the text moves the current item, which the space bar below acts on.
  EXPECT_EQ(f.list.item_index(), 1);
  EXPECT_EQ(f.clicks, (Clicks{"CheckListBox1", "CheckListBox1"}));

  probe().PressKey(Key::kSpace);  // the current item, without the click event
  EXPECT_TRUE(f.list.checked(1));
  EXPECT_TRUE(probe().ItemChecked(f.list, 1));
  probe().PressKey(Key::kSpace);
  EXPECT_FALSE(f.list.checked(1));
  EXPECT_FALSE(probe().ItemChecked(f.list, 1));
  // The two space presses fired no click event; only the two mouse clicks count.
  EXPECT_EQ(f.clicks.size(), 2u);

  // A check box click on the current item flips it and adds exactly one click.
  probe().ClickItem(f.list, 1, /*on_check_box=*/true);
  EXPECT_TRUE(f.list.checked(1));
  EXPECT_TRUE(probe().ItemChecked(f.list, 1));
  EXPECT_EQ(f.clicks.size(), 3u);

  f.list.SetChecked(0, false);  // the program's marks are shown
  probe().Settle();
  EXPECT_FALSE(probe().ItemChecked(f.list, 0));
}

// Exactly one value: HostProbeName and MakeHostProbe come from the probe linked into each test
// program, so this one source runs on that program's backend. gtest accepts only letters, digits
// and underscores in the name returned here.
INSTANTIATE_TEST_SUITE_P(Host, UiBackend,
                         ::testing::Values(HostProbe{HostProbeName(), &MakeHostProbe}),
                         [](const ::testing::TestParamInfo<HostProbe>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace platform::testing
