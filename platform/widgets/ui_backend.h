// Private to the widget service (platform/widgets/): the seam between the widget model
// (ui.cpp) and its backends (ui_headless.cpp, ui_qt.cpp, ui_win32.cpp). Only the model and the
// backends include this header.
//
// Every function in namespace platform::backend is defined by exactly one backend; a program
// links the model and one backend. All of them run on the GUI thread.
#pragma once

#include <memory>
#include <string>

#include "platform/widgets/ui.h"

namespace platform {

namespace backend {

struct Size {
  int width = 0;
  int height = 0;
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Model pixels (at kDesignDpi) to device pixels at `dpi`, to the nearest pixel.
int ToDevice(int model, int dpi);
// Device pixels at `dpi` to model pixels: to the nearest, or rounded up (a text's size, which
// must fit again once scaled back).
int ToModel(int device, int dpi);
int ToModelCeil(int device, int dpi);

}  // namespace backend

// The host's counterpart of one control, owned by the control: the machinery every backend
// shares. The model calls Update after it has stored a new property value; the peer turns the
// property into one toolkit call of its backend (the Show* functions), which read nothing back
// from the model but what they are handed.
class UiPeer {
 public:
  // The order in which a new peer shows every property: the font first, the text before the
  // place (a radio
  // button's height follows its text), the items before their marks and the current item, the
  // tab order once the control is in place, the visibility last, so that a control appears
  // complete.
  static constexpr Property kSyncOrder[] = {
      Property::kScale,      Property::kCaption,    Property::kBounds,  Property::kEnabled,
      Property::kButtonRole, Property::kItemHeight, Property::kItems,   Property::kChecked,
      Property::kItemIndex,  Property::kTabOrder,   Property::kVisible,
  };

  explicit UiPeer(Control& control);
  virtual ~UiPeer() = default;
  UiPeer(const UiPeer&) = delete;
  UiPeer& operator=(const UiPeer&) = delete;

  Control& control() const { return control_; }

  // Shows the model's new value of `what` on the host. Does nothing while the host has no
  // control for the peer, and nothing while the peer is already showing a property or telling
  // the model of a change the host made (the re-entry guard): a change never echoes back to
  // where it came from.
  void Update(Property what);
  // Shows every property in kSyncOrder; the model calls it once the control owns the peer.
  void SyncAll();
  // Moves the host's keyboard focus to the control.
  virtual void Focus() {}

  // Where the control is shown, in the host's device pixels: its model place scaled by the
  // form's dpi / kDesignDpi. A form's is its outer rectangle on the desktop: its place as it
  // is (device pixels), its client size scaled, and the host's frame around it. Any other
  // control's is its rectangle in its parent's client area; a radio button lower than its
  // text's line keeps its place and width and grows to the line, centred on its row (its
  // descenders are not clipped, and it reaches into no control right below).
  backend::Rect DeviceBounds() const;
  // The dpi the control is shown at: its form's.
  int Dpi() const;

 protected:
  // While one lives, the peer is busy: showing a property, or telling the model of a change
  // the host made. Update does nothing meanwhile.
  class Busy {
   public:
    explicit Busy(UiPeer& peer) : peer_(peer), was_(peer.busy_) { peer_.busy_ = true; }
    ~Busy() { peer_.busy_ = was_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    UiPeer& peer_;
    bool was_;
  };
  bool busy() const { return busy_; }

  // A form's peer: the host moved, resized or framed the window (outer rectangle and client
  // size in device pixels); tells the model, under the guard, in model pixels (a client size
  // that is the model's own, scaled, stays the model's exactly).
  void ReportFormGeometry(const backend::Rect& outer, const backend::Size& client);
  // The user closed the window and the host hid it; tells the model, under the guard.
  void ReportHidden();

  // ---- The toolkit calls of a backend. Each shows one value on the host's control.
  // Whether the host's control still exists (it may have gone with its parent).
  virtual bool HasHostControl() const = 0;
  virtual void ShowBounds(const backend::Rect& device) = 0;
  // The control is shown at `dpi`: the font for it.
  virtual void ShowScale(int /*dpi*/) {}
  virtual void ShowVisible(bool visible) = 0;
  virtual void ShowEnabled(bool enabled) = 0;
  // The tab order among the control's siblings changed (or the control is new among them).
  virtual void ShowTabOrder() = 0;
  // The caption: a form's title, a label's text, a button's or a radio button's caption.
  virtual void ShowText(const std::string& caption) = 0;
  // A button's role.
  virtual void ShowDefault(bool /*is_default*/) {}
  // A radio button's mark.
  virtual void ShowChecked(bool /*checked*/) {}
  // A check list box: its items replaced (their texts, marks and the current item follow),
  // one or more marks changed, the item height (device pixels), the current item (-1: none).
  virtual void ShowItems(const CheckListBox& /*list*/) {}
  virtual void ShowItemChecks(const CheckListBox& /*list*/) {}
  virtual void ShowItemHeight(int /*device_height*/) {}
  virtual void ShowCurrentItem(int /*index*/) {}

  // Around each property shown: the backend may mute the host's own notifications first.
  virtual void BeginShow() {}
  virtual void EndShow() {}
  // After a property was shown, the guard released: a form's peer reads back what the host
  // made of a new place (it may keep another size).
  virtual void Shown(Property /*what*/) {}

 private:
  void Apply(Property what);
  // Place, visibility, enabled state, tab order; false for a property of the kind's own.
  bool ApplyShared(Property what);
  void ApplyToKind(Property what);

  Control& control_;
  bool busy_ = false;
  // A form's: its outer size less its client size on the host, in device pixels, as last
  // reported (before that, the backend's default frame).
  backend::Size device_frame_;
};

namespace backend {

// Prepares the host (the application object of the toolkit); safe to call more than once.
void InitializeHost();
// The application's title changed (the task-bar text).
void TitleChanged(const std::string& title);

// Creates the host counterpart of `control` (its parent has one already, when it has a
// parent); nullptr when the backend needs none. The model then hands the peer to the control
// and has it show every property (UiPeer::SyncAll).
std::unique_ptr<UiPeer> CreatePeer(Control& control);

// The size `text` takes in `control`'s font, without wrapping; '\r', '\n' and "\r\n" each
// start a new line, and an empty text is one empty line.
Size MeasureText(const Control& control, const std::string& text);
// Outer size less client size of a new form, before the host has framed it.
Size DefaultFrame();
// The desktop area a form is centred in.
Rect Desktop();

// Application::Run's loop: shows `form`, has its activation fire once (Form::Activate) and
// dispatches messages until `app.terminated()` is seen with control back in the loop.
void RunLoop(Application& app, Form& form);
// Lets the pending messages run; re-entrant.
void ProcessPending();
// The terminate request was made; the loop ends when control returns to it.
void TerminateRequested();
// Application::Reset: forget the backend's own per-run state.
void ResetHost();

// A modal error box (error icon, title "Error", '\r' as line breaks). With kYesNo, Yes is the
// default and No the escape answer; closing the box answers kNo (kOk for an OK box).
MessageAnswer ShowErrorBox(const std::string& text, MessageButtons buttons);
void SoundBeep();

}  // namespace backend
}  // namespace platform
