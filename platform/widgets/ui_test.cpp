// The widget model on the headless backend.
#include "platform/widgets/ui.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/sample_form.h"
#include "platform/widgets/ui_backend.h"
#include "platform/widgets/ui_headless.h"

namespace platform {
namespace {

using headless::BoxReply;
using headless::Via;

// The sample form at the small layout: client 400 x 300.
struct SmallForm : testing::SampleForm {
  SmallForm() : SampleForm(testing::kSmallFormLayout) {}
};

struct Bounds {
  int left, top, width, height;
  bool operator==(const Bounds&) const = default;
};
Bounds BoundsOf(const Control& c) { return {c.left(), c.top(), c.width(), c.height()}; }
std::ostream& operator<<(std::ostream& os, const Bounds& b) {
  return os << "(" << b.left << ", " << b.top << ", " << b.width << " x " << b.height << ")";
}

TEST(UiAnchors, ResizeKeepsDistancesToAnchoredEdges) {
  Form form("F");
  form.Resize(408, 334);  // client 400 x 300
  struct Case {
    unsigned anchors;
    Bounds after_grow;  // client grown by 100 x 40
  } cases[] = {
      {kAnchorLeft | kAnchorTop, {20, 30, 50, 20}},
      {kAnchorLeft | kAnchorTop | kAnchorRight, {20, 30, 150, 20}},
      {kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom, {20, 30, 150, 60}},
      {kAnchorRight | kAnchorBottom, {120, 70, 50, 20}},
      {kAnchorLeft | kAnchorBottom, {20, 70, 50, 20}},
      {0, {70, 50, 50, 20}},  // neither edge: the centre moves by half
  };
  for (const Case& c : cases) {
    Control child(ControlKind::kPanel, "P", &form);
    child.SetBounds(20, 30, 50, 20);
    child.SetAnchors(c.anchors);
    form.Resize(508, 374);
    EXPECT_EQ(BoundsOf(child), c.after_grow) << "anchors " << c.anchors;
    form.Resize(408, 334);
    EXPECT_EQ(BoundsOf(child), (Bounds{20, 30, 50, 20})) << "anchors " << c.anchors;
  }
}

TEST(UiAnchors, NestedControlsFollowAndShrinkingPastZeroComesBack) {
  SmallForm f;
  f.form.Resize(508, 434);  // client +100 x +100
  EXPECT_EQ(BoundsOf(f.panel), (Bounds{10, 10, 480, 340}));
  EXPECT_EQ(BoundsOf(f.list), (Bounds{0, 160, 460, 60}));  // follows the panel's width
  EXPECT_EQ(BoundsOf(f.next), (Bounds{320, 365, 75, 25}));
  EXPECT_EQ(BoundsOf(f.back), (Bounds{10, 365, 75, 25}));
  EXPECT_EQ(BoundsOf(f.radio1), (Bounds{8, 100, 300, 17}));

  f.form.Resize(20, 40);  // the panel would be negative: clamped to 0
  EXPECT_EQ(f.panel.width(), 0);
  EXPECT_EQ(f.list.width(), 0);
  f.form.Resize(408, 334);
  EXPECT_EQ(BoundsOf(f.panel), (Bounds{10, 10, 380, 240}));
  EXPECT_EQ(BoundsOf(f.list), (Bounds{0, 160, 360, 60}));
}

TEST(UiAnchors, ExplicitPlacementBecomesTheNewReference) {
  SmallForm f;
  // As a start-up relayout does it: the panel set from the outer size, then the window grows.
  f.panel.SetWidth(300);
  f.form.Resize(458, 334);
  EXPECT_EQ(f.panel.width(), 350);
  EXPECT_EQ(f.list.width(), 360 - 80 + 50);  // followed the explicit change, then the growth
}

TEST(UiForm, ClientSizeAndCentringOnFirstShow) {
  SmallForm f;
  EXPECT_EQ(f.form.client_width(), 408 - headless::kFrameWidth);
  EXPECT_EQ(f.form.client_height(), 334 - headless::kFrameHeight);
  EXPECT_FALSE(f.form.visible());
  EXPECT_FALSE(f.next.Showing());
  App().Run();
  EXPECT_TRUE(f.form.visible());
  EXPECT_EQ(f.form.left(), (headless::kDesktopWidth - 408) / 2);
  EXPECT_EQ(f.form.top(), (headless::kDesktopHeight - 334) / 2);
  // Placed once: hiding, moving and showing again keeps the new place.
  f.form.Hide();
  f.form.SetBounds(5, 6, 408, 334);
  f.form.Show();
  EXPECT_EQ(f.form.left(), 5);
}

TEST(UiForm, HostFramingLaysOutByTheClientSize) {
  SmallForm f;
  // The host framed the window: outer size grew, the client area did not.
  f.form.HostGeometryChanged(0, 0, 420, 360, 400, 300);
  EXPECT_EQ(f.form.width(), 420);
  EXPECT_EQ(f.form.client_width(), 400);
  EXPECT_EQ(BoundsOf(f.panel), (Bounds{10, 10, 380, 240}));
  // The user dragged the frame: the client area grew by 20 x 10.
  f.form.HostGeometryChanged(0, 0, 440, 370, 420, 310);
  EXPECT_EQ(BoundsOf(f.panel), (Bounds{10, 10, 400, 250}));
  // The program resizes: the frame the host reported stays.
  f.form.Resize(420, 360);
  EXPECT_EQ(f.form.client_width(), 400);
  EXPECT_EQ(BoundsOf(f.panel), (Bounds{10, 10, 380, 240}));
}

TEST(UiForm, ActivationFiresOnceOnRun) {
  SmallForm f;
  int activations = 0;
  bool visible_when_activated = false;
  f.form.on_activate = [&] {
    ++activations;
    visible_when_activated = f.form.visible();
    // A box closed inside the handler activates the window again on a real host.
    ErrorBox("inside");
    f.form.Activate();
  };
  App().Run();
  f.form.Activate();
  App().Run();
  EXPECT_EQ(activations, 1);
  EXPECT_TRUE(visible_when_activated);
  EXPECT_TRUE(f.form.activated());
}

TEST(UiLabel, SizesItselfToItsText) {
  struct Case {
    const char* text;
    int width, height;
  } cases[] = {
      {"", 0, 25},          {"Label2", 60, 25},     {"ab\r\rcdef", 40, 75},
      {"one\r\n2", 30, 50}, {"trailing\r", 80, 50}, {"&Amp", 40, 25},
  };
  Form form("F");
  Label label("L", &form);
  label.SetBounds(16, 9, 5, 25);
  for (const Case& c : cases) {
    label.SetCaption(c.text);
    EXPECT_EQ(BoundsOf(label), (Bounds{16, 9, c.width, c.height})) << "text \"" << c.text << "\"";
  }
}

TEST(UiButton, ShortcutIsTheLetterAfterASingleAmpersand) {
  struct Case {
    const char* caption;
    char shortcut;
  } cases[] = {
      {"&Next >", 'N'},        {"< &Back", 'B'}, {"&finish", 'F'}, {"No shortcut", 0},
      {"Fish && &Chips", 'C'}, {"&&", 0},        {"End&", 0},
  };
  Button b("B", nullptr);
  for (const Case& c : cases) {
    b.SetCaption(c.caption);
    EXPECT_EQ(b.Shortcut(), c.shortcut) << "caption \"" << c.caption << "\"";
  }
}

TEST(UiKeys, EnterEscapeAndAltPressTheirButtonsUnlessHiddenOrDisabled) {
  enum class Input { kEnter, kEscape, kAltN, kAltB, kAltC, kAltLowerC };
  enum class Make { kAsIs, kHidden, kDisabled, kParentHidden };
  struct Case {
    Input input;
    Make make;
    const char* expected;  // the button clicked, or "" for none
  } cases[] = {
      {Input::kEnter, Make::kAsIs, "NextBut"}, {Input::kEnter, Make::kHidden, ""},
      {Input::kEnter, Make::kDisabled, ""},    {Input::kEscape, Make::kAsIs, "CanBut"},
      {Input::kEscape, Make::kHidden, ""},     {Input::kEscape, Make::kDisabled, ""},
      {Input::kAltN, Make::kAsIs, "NextBut"},  {Input::kAltN, Make::kDisabled, ""},
      {Input::kAltB, Make::kAsIs, "BackBut"},  {Input::kAltB, Make::kHidden, ""},
      {Input::kAltC, Make::kAsIs, "CanBut"},   {Input::kAltLowerC, Make::kAsIs, "CanBut"},
      {Input::kAltC, Make::kHidden, ""},       {Input::kEnter, Make::kParentHidden, ""},
  };
  for (const Case& c : cases) {
    headless::Reset();
    SmallForm f;
    App().Run();
    Button* target = c.input == Input::kEnter || c.input == Input::kAltN ? &f.next
                     : c.input == Input::kAltB                           ? &f.back
                                                                         : &f.cancel;
    if (c.make == Make::kHidden) target->Hide();
    if (c.make == Make::kDisabled) target->SetEnabled(false);
    if (c.make == Make::kParentHidden) f.form.Hide();
    bool pressed = false;
    switch (c.input) {
      case Input::kEnter:
        pressed = headless::PressKey(Key::kEnter);
        break;
      case Input::kEscape:
        pressed = headless::PressKey(Key::kEscape);
        break;
      case Input::kAltN:
        pressed = headless::PressAlt('N');
        break;
      case Input::kAltB:
        pressed = headless::PressAlt('B');
        break;
      case Input::kAltC:
        pressed = headless::PressAlt('C');
        break;
      case Input::kAltLowerC:
        pressed = headless::PressAlt('c');
        break;
    }
    const std::string expected = c.expected;
    SCOPED_TRACE("input " + std::to_string(static_cast<int>(c.input)) + ", make " +
                 std::to_string(static_cast<int>(c.make)));
    EXPECT_EQ(pressed, !expected.empty());
    EXPECT_EQ(f.clicks,
              expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
  }
}

TEST(UiKeys, EnterPressesTheFocusedButtonElseTheDefault) {
  SmallForm f;
  App().Run();
  f.back.SetFocus();
  EXPECT_EQ(f.form.focused_button(), &f.back);
  EXPECT_TRUE(headless::PressKey(Key::kEnter));
  f.back.Hide();  // a hidden focused button answers nothing: the default button does
  EXPECT_TRUE(headless::PressKey(Key::kEnter));
  f.cancel.SetFocus();
  EXPECT_TRUE(headless::PressKey(Key::kSpace));
  // A mouse click moves the focus as well.
  f.back.Show();
  EXPECT_TRUE(headless::Click(f.back));
  EXPECT_TRUE(headless::PressKey(Key::kEnter));
  EXPECT_EQ(f.clicks,
            (std::vector<std::string>{"BackBut", "NextBut", "CanBut", "BackBut", "BackBut"}));
}

TEST(UiKeys, TabWalksShowingEnabledControlsInTabOrder) {
  SmallForm f;
  App().Run();
  f.radio2.SetChecked(true);
  f.radio1.SetTabOrder(2);
  f.radio2.SetTabOrder(1);
  f.list.SetTabOrder(0);
  f.back.SetEnabled(false);
  std::vector<std::string> visited;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(headless::PressKey(Key::kTab));
    visited.push_back(f.form.focused_control()->name());
  }
  // Next (0), the panel's list (0) and its checked radio button, Cancel (2); Back is disabled.
  EXPECT_EQ(visited, (std::vector<std::string>{"NextBut", "CheckListBox1", "RadioButton2", "CanBut",
                                               "NextBut"}));
}

TEST(UiRadio, CheckingOneClearsTheOthersOfTheSameParent) {
  SmallForm f;
  RadioButton elsewhere("Other", &f.form);  // another parent: another group
  elsewhere.SetChecked(true);
  f.radio1.SetChecked(true);
  f.radio2.SetChecked(true);
  EXPECT_FALSE(f.radio1.checked());
  EXPECT_TRUE(f.radio2.checked());
  EXPECT_TRUE(elsewhere.checked());

  App().Run();
  EXPECT_TRUE(headless::Click(f.radio1));
  EXPECT_TRUE(f.radio1.checked());
  EXPECT_FALSE(f.radio2.checked());
  EXPECT_EQ(f.clicks, std::vector<std::string>{"RadioButton1"});

  f.radio2.Hide();
  EXPECT_FALSE(headless::Click(f.radio2));
  EXPECT_FALSE(f.radio2.checked());
}

TEST(UiCheckList, MouseToggleRunsTheClickEventSpaceBarDoesNot) {
  SmallForm f;
  App().Run();
  EXPECT_TRUE(headless::ToggleCheck(f.list, 1, Via::kMouse));
  EXPECT_TRUE(f.list.checked(1));
  EXPECT_EQ(f.clicks, std::vector<std::string>{"CheckListBox1"});

  EXPECT_TRUE(headless::ToggleCheck(f.list, 1, Via::kSpaceBar));
  EXPECT_FALSE(f.list.checked(1));
  EXPECT_EQ(f.clicks.size(), 1u);

  // The space bar through the form's keys: the focused list's current item.
  f.list.SetItemIndex(0);
  f.form.set_focused_control(&f.list);
  EXPECT_TRUE(headless::PressKey(Key::kSpace));
  EXPECT_TRUE(f.list.checked(0));
  EXPECT_EQ(f.clicks.size(), 1u);

  EXPECT_FALSE(headless::ToggleCheck(f.list, 2, Via::kMouse));
  EXPECT_FALSE(headless::ToggleCheck(f.list, -1, Via::kMouse));
  f.list.Hide();
  EXPECT_FALSE(headless::ToggleCheck(f.list, 0, Via::kMouse));
  EXPECT_TRUE(f.list.checked(0));
}

TEST(UiCheckList, ItemsAndProgramChecks) {
  CheckListBox list("L", nullptr);
  EXPECT_EQ(list.Add("a"), 0);
  EXPECT_EQ(list.Add("b"), 1);
  list.SetChecked(1, true);
  list.SetChecked(5, true);  // out of range: ignored
  EXPECT_FALSE(list.checked(0));
  EXPECT_TRUE(list.checked(1));
  list.SetItemIndex(1);
  list.Clear();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.item_index(), -1);
}

TEST(UiLoop, TerminateTakesEffectWhenTheLoopRegainsControl) {
  SmallForm f;
  std::vector<std::string> trace;
  f.cancel.on_click = [&] {
    App().Terminate();
    EXPECT_TRUE(App().terminated());  // visible at once
    trace.push_back("after the request");
    // Still inside the handler: pending messages run, and input through them is delivered.
    App().ProcessMessages();
  };
  headless::SetPumpHook([&] {
    if (headless::Click(f.next)) trace.push_back("pumped click");
  });
  f.next.on_click = [&] { trace.push_back("next"); };
  headless::QueueAction([&] { headless::Click(f.cancel); });
  headless::QueueAction([&] { trace.push_back("second message"); });
  App().Run();
  EXPECT_EQ(trace, (std::vector<std::string>{"after the request", "next", "pumped click"}));
  // The loop has ended: further input is refused.
  EXPECT_FALSE(headless::Click(f.next));
  EXPECT_FALSE(headless::PressKey(Key::kEnter));
  EXPECT_EQ(trace.size(), 3u);
}

TEST(UiLoop, RequestFromTheActivationEndsBeforeAnyQueuedAction) {
  SmallForm f;
  bool ran_after = false;
  f.form.on_activate = [&] {
    App().Terminate();
    ran_after = true;
  };
  bool action_ran = false;
  headless::QueueAction([&] { action_ran = true; });
  App().Run();
  EXPECT_TRUE(ran_after);
  EXPECT_FALSE(action_ran);
  EXPECT_FALSE(headless::Click(f.next));
}

TEST(UiLoop, PumpHookCountsAndIsNotReentered) {
  int hook_runs = 0;
  headless::SetPumpHook([&] {
    ++hook_runs;
    App().ProcessMessages();  // nested: counted, hook not re-entered
  });
  for (int i = 0; i < 3; ++i) App().ProcessMessages();
  EXPECT_EQ(hook_runs, 3);
  EXPECT_EQ(headless::PumpCount(), 6);
  headless::SetPumpHook({});
  App().ProcessMessages();
  EXPECT_EQ(hook_runs, 3);
}

TEST(UiLoop, ResetForgetsEverything) {
  SmallForm f;
  App().SetTitle("T");
  App().Terminate();
  headless::SetPumpHook([] { FAIL() << "hook survived the reset"; });
  headless::QueueBoxReply(BoxReply::kYes);
  Beep();
  headless::Reset();
  EXPECT_EQ(App().title(), "");
  EXPECT_EQ(App().main_form(), nullptr);
  EXPECT_FALSE(App().terminated());
  App().ProcessMessages();
  EXPECT_EQ(headless::PumpCount(), 1);
  EXPECT_EQ(headless::PendingBoxReplies(), 0);
  EXPECT_TRUE(headless::Log().empty());
}

TEST(UiMessageBox, AnswersFromTheScript) {
  struct Case {
    MessageButtons buttons;
    BoxReply reply;
    MessageAnswer answer;
  } cases[] = {
      {MessageButtons::kYesNo, BoxReply::kEnter, MessageAnswer::kYes},
      {MessageButtons::kYesNo, BoxReply::kYes, MessageAnswer::kYes},
      {MessageButtons::kYesNo, BoxReply::kNo, MessageAnswer::kNo},
      {MessageButtons::kYesNo, BoxReply::kEscape, MessageAnswer::kNo},
      {MessageButtons::kYesNo, BoxReply::kClose, MessageAnswer::kNo},
      {MessageButtons::kOk, BoxReply::kEnter, MessageAnswer::kOk},
      {MessageButtons::kOk, BoxReply::kClose, MessageAnswer::kOk},
      {MessageButtons::kOk, BoxReply::kYes, MessageAnswer::kOk},
  };
  for (const Case& c : cases) {
    headless::QueueBoxReply(c.reply);
    EXPECT_EQ(ErrorBox("Q", c.buttons), c.answer)
        << "buttons " << static_cast<int>(c.buttons) << ", reply " << static_cast<int>(c.reply);
  }
  EXPECT_EQ(headless::Boxes().size(), std::size(cases));
}

TEST(UiMessageBox, DefaultReplyAndLogInOrder) {
  // Unscripted, a Yes/No box is closed: No.
  EXPECT_EQ(ErrorBox("Clear it?", MessageButtons::kYesNo), MessageAnswer::kNo);
  headless::SetDefaultBoxReply(BoxReply::kEnter);
  Beep();
  EXPECT_EQ(ErrorBox("Line 1\rLine 2", MessageButtons::kYesNo), MessageAnswer::kYes);
  EXPECT_EQ(ErrorBox("Done."), MessageAnswer::kOk);

  const auto& log = headless::Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].text, "Clear it?");
  EXPECT_EQ(log[0].reply, BoxReply::kClose);
  EXPECT_EQ(log[0].answer, MessageAnswer::kNo);
  EXPECT_EQ(log[1].kind, headless::LogEntry::Kind::kBeep);
  EXPECT_EQ(log[2].text, "Line 1\rLine 2");
  EXPECT_EQ(log[2].buttons, MessageButtons::kYesNo);
  EXPECT_EQ(log[3].buttons, MessageButtons::kOk);
  EXPECT_EQ(headless::BeepCount(), 1);
  EXPECT_EQ(headless::Boxes().size(), 3u);
}

TEST(UiControl, DestroyedChildLeavesItsParentAndTheFocus) {
  Form form("F");
  auto button = std::make_unique<Button>("B", &form);
  button->SetFocus();
  EXPECT_EQ(form.focused_button(), button.get());
  button.reset();
  EXPECT_TRUE(form.children().empty());
  EXPECT_EQ(form.focused_control(), nullptr);
  App().CreateForm(form);
  {
    Form other("Other");
    App().CreateForm(other);  // not the first: not the main form
    EXPECT_EQ(App().main_form(), &form);
  }
  auto gone = std::make_unique<Form>("Gone");
  headless::Reset();
  App().CreateForm(*gone);
  gone.reset();
  EXPECT_EQ(App().main_form(), nullptr);
}

// ---- The display scale: what a peer is handed (the headless backend has no peers of its own)

// Records what the model has it show; the host's own reports go through Report.
class RecordingPeer : public UiPeer {
 public:
  using UiPeer::UiPeer;
  backend::Rect bounds;
  int dpi = 0;
  int item_height = 0;
  void Report(backend::Rect outer, backend::Size client) { ReportFormGeometry(outer, client); }

 protected:
  bool HasHostControl() const override { return true; }
  void ShowBounds(const backend::Rect& r) override { bounds = r; }
  void ShowScale(int d) override { dpi = d; }
  void ShowVisible(bool) override {}
  void ShowEnabled(bool) override {}
  void ShowTabOrder() override {}
  void ShowText(const std::string&) override {}
  void ShowItemHeight(int h) override { item_height = h; }
};

Bounds Shown(const RecordingPeer* p) {
  return {p->bounds.left, p->bounds.top, p->bounds.width, p->bounds.height};
}

TEST(UiDisplayScale, PlacesFontsAndItemHeightsFollowTheFormsDpi) {
  SmallForm f;  // client 400 x 300 under the headless frame of 8 x 34
  f.label.SetCaption("abc");
  std::vector<RecordingPeer*> peers;
  for (Control* c :
       std::vector<Control*>{&f.form, &f.panel, &f.label, &f.radio1, &f.list, &f.next}) {
    auto peer = std::make_unique<RecordingPeer>(*c);
    peers.push_back(peer.get());
    c->set_peer(std::move(peer));
    peers.back()->SyncAll();
  }
  RecordingPeer* form = peers[0];
  EXPECT_EQ(Shown(peers[1]), (Bounds{10, 10, 380, 240})) << "the designed dpi shows the model's";

  f.form.HostDpiChanged(144);
  for (RecordingPeer* p : peers) EXPECT_EQ(p->dpi, 144) << p->control().name();
  EXPECT_EQ(Shown(peers[1]), (Bounds{12, 12, 456, 288}));  // the panel, by 144 / 120
  EXPECT_EQ(Shown(peers[5]), (Bounds{264, 318, 90, 30}));  // Next
  EXPECT_EQ(Shown(peers[4]), (Bounds{0, 192, 432, 72}));   // the list
  EXPECT_EQ(peers[4]->item_height, 19);                    // 16 designed
  // The radio button, 17 designed, 20 scaled: grown to the text's line (25) on its row.
  EXPECT_EQ(Shown(peers[3]), (Bounds{10, 118, 360, 25}));
  // The label is measured again (30 x 25 device pixels) and its scaled size holds the text.
  EXPECT_GE(peers[2]->bounds.width, 30);
  EXPECT_GE(peers[2]->bounds.height, 25);
  // The form's own size is the host's to set (the screen's suggested rectangle); what the
  // model would ask for is its client size scaled, the host's frame around it.
  EXPECT_EQ(form->DeviceBounds().width, 480 + headless::kFrameWidth);
  EXPECT_EQ(form->DeviceBounds().height, 360 + headless::kFrameHeight);

  // The host shows the scaled client size: the model keeps its own, whatever the frame.
  form->Report(backend::Rect{0, 0, 490, 400}, backend::Size{480, 360});
  EXPECT_EQ(f.form.client_width(), 400);
  EXPECT_EQ(f.form.client_height(), 300);
  // A size of the host's own, the user's drag, comes back in model pixels.
  form->Report(backend::Rect{0, 0, 610, 400}, backend::Size{600, 360});
  EXPECT_EQ(f.form.client_width(), 500);
  EXPECT_EQ(f.panel.width(), 480);  // anchored on both sides

  // At 96 dpi the scale loses pixels; the model's size shown and reported back stays put.
  f.form.HostDpiChanged(96);
  form->Report(backend::Rect{0, 0, 410, 274}, backend::Size{400, 240});
  EXPECT_EQ(f.form.client_width(), 500);
  EXPECT_EQ(f.form.client_height(), 300);
  form->Report(backend::Rect{0, 0, 411, 274}, backend::Size{401, 240});
  EXPECT_EQ(f.form.client_width(), 501);
}

}  // namespace
}  // namespace platform
