// The backend suite's probe on the headless backend: the host shows the model as it is, and
// input goes through the headless backend's own input functions.
#include "platform/widgets/ui_headless.h"
#include "platform/widgets/ui_test_probe.h"

namespace platform::testing {
namespace {

class HeadlessProbe : public UiProbe {
 public:
  void Reset() override {
    App().Reset();
    App().Initialize();
    App().SetTitle("Tabrivant Setup");
  }
  void Show(Form& /*form*/) override { App().Run(); }
  void Settle() override { App().ProcessMessages(); }

  // Turns each line break into '\n': a "\r\n" pair becomes one '\n' and a lone '\r' becomes one as
  // well, so "a\r\nb\rc" comes back as "a\nb\nc". Ampersands are kept as written.
  std::string Text(const Control& control) override {
    std::string text;
    const std::string& caption = control.caption();
    for (size_t i = 0; i < caption.size(); ++i) {
      if (caption[i] == '\r') {
        if (i + 1 < caption.size() && caption[i + 1] == '\n') ++i;
        text += '\n';
      } else {
        text += caption[i];
      }
    }
    return text;
  }
  // Showing() is false when any parent is hidden, which matches Visible's contract of the control
  // and every parent.
  bool Visible(const Control& control) override { return control.Showing(); }
  bool Enabled(const Control& control) override { return control.enabled(); }
  ShownRect Bounds(const Control& c) override { return {c.left(), c.top(), c.width(), c.height()}; }
  ShownRect ClientArea(const Form& form) override {
    return {0, 0, form.client_width(), form.client_height()};
  }
  bool Checked(const RadioButton& radio) override { return radio.checked(); }
  std::vector<std::string> Items(const CheckListBox& list) override {
    std::vector<std::string> items;
    for (int i = 0; i < list.count(); ++i) items.push_back(list.item(i));
    return items;
  }
  bool ItemChecked(const CheckListBox& list, int index) override { return list.checked(index); }
  int ItemHeight(const CheckListBox& list) override { return list.item_height(); }
  const Control* Focused(Form& form) override { return form.focused_control(); }

  // headless::Click's result is dropped: a click on a hidden or disabled control simply does
  // nothing.
  void Click(Control& control) override { headless::Click(control); }
  void ClickItem(CheckListBox& list, int index, bool on_check_box) override {
    if (on_check_box) {
      headless::ToggleCheck(list, index, headless::Via::kMouse);
    } else {
      // Makes the item current and then clicks the list, so the click event runs but no check mark
      // changes.
      list.SetItemIndex(index);
      headless::Click(list);
    }
  }
  void FocusOn(Control& control) override {
    // Nothing happens for a control that has no form.
    if (Form* form = control.form()) form->set_focused_control(&control);
  }
  void PressKey(Key key) override { headless::PressKey(key); }
  void PressAlt(char letter) override { headless::PressAlt(letter); }
  void ResizeWindow(const Form& form, int outer_width, int outer_height) override {
    // Resizes the main form; the `form` argument only supplies the position. The client size is
    // the outer size minus the headless frame: 420 x 360 becomes 412 x 326 under the 8 x 34 frame.
    App().main_form()->HostGeometryChanged(form.left(), form.top(), outer_width, outer_height,
                                           outer_width - headless::kFrameWidth,
                                           outer_height - headless::kFrameHeight);
  }
};

}  // namespace

std::unique_ptr<UiProbe> MakeHostProbe() { return std::make_unique<HeadlessProbe>(); }
const char* HostProbeName() { return "Headless"; }

}  // namespace platform::testing
