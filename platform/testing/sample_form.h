// A wizard-like window for the widget backends' tests: a panel with a label, two radio buttons
// and a check list, and Back / Next (default) / Cancel (cancel) below it.
//
//   platform::testing::SampleForm f(platform::testing::kSmallFormLayout);
//   App().Run();
//   headless::PressKey(Key::kEnter);  // f.clicks == {"NextBut"}
//
// The constructor places the controls as the layout says, gives the buttons their captions,
// roles, anchors and tab order, and registers the form as the main form (App().CreateForm);
// it shows nothing. Every click event of the buttons, the radio buttons and the list appends
// the control's name to `clicks`.
#pragma once

#include <string>
#include <vector>

#include "platform/widgets/ui.h"

namespace platform::testing {

// Where the controls stand and what they say.
struct SampleFormLayout {
  struct Box {
    int left, top, width, height;
  };
  const char* caption;
  int width, height;  // the form's outer size
  Box panel, label, radio1, radio2, list, back, next, cancel;
  // Texts in the panel; nullptr leaves the control without a text (the label keeps its width).
  const char* label_text;
  const char* radio1_text;
  const char* radio2_text;
  int item_height;  // 0: the backend's own
  const char* items[2];
};

// Client 400 x 300 under the headless frame, no texts in the panel: easy numbers to check the
// layout against.
inline constexpr SampleFormLayout kSmallFormLayout = {
    .caption = "Small",
    .width = 408,
    .height = 334,
    .panel = {10, 10, 380, 240},
    .label = {8, 8, 5, 25},
    .radio1 = {8, 100, 300, 17},
    .radio2 = {8, 130, 300, 17},
    .list = {0, 160, 360, 60},
    .back = {10, 265, 75, 25},
    .next = {220, 265, 75, 25},
    .cancel = {315, 265, 75, 25},
    .label_text = nullptr,
    .radio1_text = nullptr,
    .radio2_text = nullptr,
    .item_height = 0,
    .items = {"first", "second"},
};

// The wizard's designed size and texts, for the backends that show real windows.
inline constexpr SampleFormLayout kWizardFormLayout = {
    .caption = "Tabrivant Setup",
    .width = 622,
    .height = 451,
    .panel = {9, 9, 602, 371},
    .label = {16, 9, 5, 25},
    .radio1 = {16, 136, 569, 17},
    .radio2 = {16, 180, 569, 17},
    .list = {1, 225, 580, 97},
    .back = {48, 391, 75, 25},
    .next = {420, 391, 75, 25},
    .cancel = {516, 391, 75, 25},
    .label_text = "First line\r\rThird line",
    .radio1_text = "Create disks to update another computer",
    .radio2_text = "Install here or create full installation disks",
    .item_height = 25,
    .items = {"Create install diskettes", "Install on this computer"},
};

struct SampleForm {
  Form form{"Form1"};
  Panel panel{"Panel1", &form};
  Label label{"Label1", &panel};
  RadioButton radio1{"RadioButton1", &panel};
  RadioButton radio2{"RadioButton2", &panel};
  CheckListBox list{"CheckListBox1", &panel};
  Button back{"BackBut", &form};
  Button next{"NextBut", &form};
  Button cancel{"CanBut", &form};
  std::vector<std::string> clicks;

  explicit SampleForm(const SampleFormLayout& layout) {
    form.SetCaption(layout.caption);
    form.Resize(layout.width, layout.height);
    Place(panel, layout.panel);
    panel.SetAnchors(kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom);
    Place(label, layout.label);
    if (layout.label_text != nullptr) label.SetCaption(layout.label_text);
    Place(radio1, layout.radio1);
    if (layout.radio1_text != nullptr) radio1.SetCaption(layout.radio1_text);
    Place(radio2, layout.radio2);
    if (layout.radio2_text != nullptr) radio2.SetCaption(layout.radio2_text);
    Place(list, layout.list);
    list.SetAnchors(kAnchorLeft | kAnchorTop | kAnchorRight);
    if (layout.item_height != 0) list.SetItemHeight(layout.item_height);
    for (const char* item : layout.items) list.Add(item);
    Place(back, layout.back);
    back.SetAnchors(kAnchorLeft | kAnchorBottom);
    back.SetCaption("< &Back");
    Place(next, layout.next);
    next.SetAnchors(kAnchorRight | kAnchorBottom);
    next.SetCaption("&Next >");
    next.SetDefault(true);
    Place(cancel, layout.cancel);
    cancel.SetAnchors(kAnchorRight | kAnchorBottom);
    cancel.SetCaption("&Cancel");
    cancel.SetCancel(true);
    next.SetTabOrder(0);
    panel.SetTabOrder(1);
    cancel.SetTabOrder(2);
    back.SetTabOrder(3);
    for (Control* c : std::vector<Control*>{&back, &next, &cancel, &radio1, &radio2, &list}) {
      c->on_click = [this, c] { clicks.push_back(c->name()); };
    }
    App().CreateForm(form);
  }

 private:
  static void Place(Control& c, const SampleFormLayout::Box& b) {
    c.SetBounds(b.left, b.top, b.width, b.height);
  }
};

}  // namespace platform::testing
