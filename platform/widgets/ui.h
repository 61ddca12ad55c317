// The widget model: application object, form and controls, message box and beep.
//
// A small retained model in the manner of a classic RAD toolkit. Each control keeps its
// properties (place, size, caption, visibility, anchors, checks) and tells the backend when
// one changes; the backend (headless, Qt or Win32, chosen at link time) owns whatever the
// host needs to show it. Nothing in this header depends on a backend's headers.
//
// Captions are single-byte texts; '\r' starts a new line in a label or a message box, and '&'
// marks the next letter of a button's caption as its Alt shortcut ("&&" is a plain '&').
//
// Backends: platform/widgets/ui_backend.h is the seam (UiPeer and the host functions the model
// calls); ui_headless.cpp (tests, command-line tools), ui_qt.cpp and ui_win32.cpp implement it.
// Controls get their peers when the main form is first shown (Application::Run), so build the
// form before Run.
//
// The model and its backends are for the GUI thread only: no call here may come from another
// thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Form;
class UiPeer;

enum class ControlKind { kForm, kPanel, kLabel, kButton, kRadioButton, kCheckListBox };

// The resolution a form is designed at: every place and size in the model is in pixels at this
// many dots per inch. A host shows them scaled by its screen's dpi / kDesignDpi.
inline constexpr int kDesignDpi = 120;

// Anchor bits: a resize of the parent keeps the distances to the anchored edges.
enum Anchor : unsigned {
  kAnchorLeft = 1,
  kAnchorTop = 2,
  kAnchorRight = 4,
  kAnchorBottom = 8,
};
inline constexpr unsigned kAnchorsDefault = kAnchorLeft | kAnchorTop;

// What changed on a control, for the backend.
enum class Property {
  kBounds,
  kVisible,
  kEnabled,
  kCaption,
  kChecked,    // radio button
  kItems,      // check list box: items added or removed
  kItemCheck,  // check list box: one item's mark
  kTabOrder,
  kButtonRole,  // button: default or cancel
  kItemHeight,  // check list box
  kItemIndex,   // check list box: the current item
  kScale,       // the form's screen resolution (Form::dpi): the font and every place follow
};

class Control {
 public:
  Control(ControlKind kind, std::string name, Control* parent);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  Control* parent() const { return parent_; }
  const std::vector<Control*>& children() const { return children_; }
  Form* form();  // the form this control lives on (itself for a form)

  int left() const { return left_; }
  int top() const { return top_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Places the control (a negative size counts as 0) and takes the place as the reference its
  // anchors keep; the children are laid out by the anchors.
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }

  bool visible() const { return visible_; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible itself and every parent visible.
  bool Showing() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Showing, and enabled together with every parent: what user input can reach.
  bool Usable() const;

  const std::string& caption() const { return caption_; }
  virtual void SetCaption(const std::string& caption);

  unsigned anchors() const { return anchors_; }
  // Also takes the current place and the parent's current size as the reference the anchors
  // keep (as SetBounds does).
  void SetAnchors(unsigned anchors);

  int tab_order() const { return tab_order_; }
  void SetTabOrder(int order);

  // The click event; what a mouse click, the control's key or a program's Click() runs.
  std::function<void()> on_click;
  // Runs on_click when the control is Usable(); returns whether it ran.
  bool Click();

  // Backend side: the host's counterpart of this control, owned here (none on the headless
  // backend).
  UiPeer* peer() const { return peer_.get(); }
  void set_peer(std::unique_ptr<UiPeer> peer);
  // Creates the peers of this control and its children that have none yet and sizes the
  // labels with the host's font; Application::Run does this for the main form.
  void Realize();

 protected:
  void Changed(Property what);
  // Called when the parent's client size changes from (old_w, old_h); applies the anchors.
  void ParentResized(int old_w, int old_h, int new_w, int new_h);

 private:
  friend class Form;
  // The size the children are laid out in: the client area for a form, else the whole size.
  int ClientWidthForChildren() const;
  int ClientHeightForChildren() const;
  // Sets the bounds, tells the peer and lays out the anchored children.
  void ApplyBounds(int left, int top, int width, int height);
  // The form's screen resolution changed: the peer shows the new font and the place again at
  // the new scale, a label is sized again to its text.
  void Rescale();
  // Applies the anchors of the children after this control's client size changed.
  void LayoutChildren(int old_client_width, int old_client_height);
  // Takes the current place and the parent's client size as the anchors' reference.
  void RememberAnchorOrigin();

  ControlKind kind_;
  std::string name_;
  Control* parent_;
  std::vector<Control*> children_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_;
  bool enabled_ = true;
  bool realized_ = false;
  std::string caption_;
  unsigned anchors_ = kAnchorsDefault;
  int tab_order_ = 0;
  // Place and parent client size when the program last placed the control; a parent's
  // resize is applied to these, so shrinking and growing back returns to the same place.
  struct AnchorOrigin {
    int left = 0, top = 0, width = 0, height = 0, parent_width = 0, parent_height = 0;
  } origin_;
  std::unique_ptr<UiPeer> peer_;
};

// A panel with a raised edge that holds other controls.
class Panel : public Control {
 public:
  Panel(std::string name, Control* parent)
      : Control(ControlKind::kPanel, std::move(name), parent) {}
};

// A label that sizes itself to its text: no wrapping, '\r' starts a new line.
class Label : public Control {
 public:
  Label(std::string name, Control* parent)
      : Control(ControlKind::kLabel, std::move(name), parent) {}
  void SetCaption(const std::string& caption) override;  // also resizes the label
  // Sizes the label to its caption with the backend's text metrics; the left and top stay.
  void AutoSize();
};

class Button : public Control {
 public:
  Button(std::string name, Control* parent)
      : Control(ControlKind::kButton, std::move(name), parent) {}
  // The default button is pressed by Enter, the cancel button by Esc.
  bool is_default() const { return default_; }
  bool is_cancel() const { return cancel_; }
  void SetDefault(bool v);
  void SetCancel(bool v);
  // The upper-case letter after the first single '&' in the caption, or 0.
  char Shortcut() const;
  // Gives this button the keyboard focus (remembered even while the button is hidden; a key
  // only reaches it while it is showing and enabled).
  void SetFocus();

 private:
  bool default_ = false;
  bool cancel_ = false;
};

// Radio buttons with one parent form one group: checking one clears the others.
class RadioButton : public Control {
 public:
  RadioButton(std::string name, Control* parent)
      : Control(ControlKind::kRadioButton, std::move(name), parent) {}
  bool checked() const { return checked_; }
  // Checking clears the other radio buttons of the same parent. Runs no event.
  void SetChecked(bool checked);

 private:
  bool checked_ = false;
};

// A list of items with a check mark each.
class CheckListBox : public Control {
 public:
  CheckListBox(std::string name, Control* parent)
      : Control(ControlKind::kCheckListBox, std::move(name), parent) {}
  int count() const { return static_cast<int>(items_.size()); }
  const std::string& item(int index) const { return items_.at(index).text; }
  bool checked(int index) const { return items_.at(index).checked; }
  // Sets one item's mark; runs no event. An index out of range is ignored.
  void SetChecked(int index, bool checked);
  void Clear();
  int Add(const std::string& text);  // returns the new item's index
  int item_height() const { return item_height_; }
  void SetItemHeight(int h);
  // The current item (the one the space bar toggles), or -1.
  int item_index() const { return item_index_; }
  void SetItemIndex(int index);  // -1 or an index out of range: no current item

 private:
  struct Item {
    std::string text;
    bool checked = false;
  };
  std::vector<Item> items_;
  int item_height_ = 16;
  int item_index_ = -1;
};

// ---- Tab order: one definition for the model's dialog keys and every backend's focus chain.

// The children of `parent` by their tab order; equal orders keep the order of creation.
std::vector<Control*> ChildrenInTabOrder(const Control& parent);
// Every control below `root`, depth first: each control is followed by its own children, each
// container's children by their tab order.
std::vector<Control*> ControlsInTabOrder(const Control& root);
// Whether `radio` is its group's tab stop: the checked radio button of its parent, or the
// first radio button in tab order when none is checked. Visibility is not looked at.
bool IsRadioTabStop(const RadioButton& radio);

enum class Key { kEnter, kEscape, kTab, kSpace };

// A top-level window. width() and height() are its outer size, frame and title bar included;
// its children are placed in its client area. A form is hidden until shown (Run or Show());
// the first time it is shown it is centred on the desktop.
class Form : public Control {
 public:
  explicit Form(std::string name);
  ~Form() override;

  // Client size: the outer size less the frame and the title bar (backend metrics).
  int client_width() const;
  int client_height() const;
  // Changes the outer size and lays out the anchored children.
  void Resize(int outer_width, int outer_height);
  // Backend side: the host moved or resized the window, or framed it (the frame's size is
  // the outer size less the client size). Lays the children out by the client size's change.
  void HostGeometryChanged(int left, int top, int outer_width, int outer_height, int client_width,
                           int client_height);

  // The form's font as designed: a face name and a size in points; an empty name leaves the
  // backend's own font. Set before the form is shown.
  const std::string& font_name() const { return font_name_; }
  int font_points() const { return font_points_; }
  void SetFont(const std::string& name, int points) {
    font_name_ = name;
    font_points_ = points;
  }

  // The dots per inch of the screen the window is on (kDesignDpi until the host says).
  int dpi() const { return dpi_; }
  // Backend side: the window was made on, or moved to, a screen of `dpi`; every control is
  // shown again at the new scale. The form's own size is the host's to set (as the screen's
  // suggested rectangle), which it reports through HostGeometryChanged.
  void HostDpiChanged(int dpi);

  // Fired once, on the first activation after the message loop has shown the form.
  std::function<void()> on_activate;
  // Runs on_activate unless it has run already; backends call this.
  void Activate();
  bool activated() const { return activated_; }

  // Fired when the user closes the window from its frame (the close box, Alt+F4). Without a
  // handler, closing the main form asks the application to end, as Terminate does.
  std::function<void()> on_close;
  // What a backend calls when the user closes the window.
  void UserClosed();

  // The control with the keyboard focus, or nullptr; focused_button() is it when a button.
  Button* focused_button() const;
  void set_focused_button(Button* b) { focused_ = b; }
  Control* focused_control() const { return focused_; }
  void set_focused_control(Control* c) { focused_ = c; }

  // Keyboard handling as a dialog does it. Enter presses the focused button, or the default
  // button when the focus is on no button; Esc the cancel button; Alt+letter (either case) the
  // first showing, enabled button in tab order with that shortcut. Space presses the focused
  // button, checks the focused radio button (and runs its click event) or toggles the current item
  // of the focused check list box (without its click event). Tab moves the focus to the next
  // showing, enabled button, radio button or check list box in tab order. A hidden or disabled
  // control answers no key. Returns whether the key did something.
  bool PressKey(Key key);
  bool PressAlt(char letter);

 private:
  friend class Control;
  bool activated_ = false;
  bool placed_ = false;                     // centred on the desktop already
  int frame_width_ = 0, frame_height_ = 0;  // outer size less client size
  Control* focused_ = nullptr;
  int dpi_ = kDesignDpi;
  std::string font_name_;
  int font_points_ = 0;
};

// The application object: title, main form, message loop, pending messages, terminate request.
class Application {
 public:
  void Initialize();
  const std::string& title() const { return title_; }
  void SetTitle(const std::string& title);
  // The first form created becomes the main form (not owned).
  void CreateForm(Form& form);
  Form* main_form() const { return main_form_; }
  // Shows the main form centred on the desktop (its activation runs on_activate once) and
  // dispatches messages until a terminate request; returns when control gets back to the loop
  // after the request. With a request made before Run, nothing is shown.
  void Run();
  // Lets the pending messages run; callable from within handlers, re-entrantly.
  void ProcessMessages();
  // Asks the loop to end. Nothing ends at once: the running handlers finish first.
  void Terminate();
  bool terminated() const { return terminated_; }
  // Asks the loop to end after a box that ends the program (a start-up fault, a failed copy,
  // a failed launch): as Terminate, and the program's exit code becomes kExitAfterFault.
  void TerminateAfterFault();
  // Asks the loop to end because the user cancelled (Cancel, closing the window): as
  // Terminate, and the exit code becomes kExitCancelled unless a fault has set it already.
  void TerminateCancelled();
  // What the program returns when the loop has ended: kExitNormal unless a fault or the user's
  // cancel ended it.
  int exit_code() const { return exit_code_; }
  // Back to the state of a new process (tests): no title, no main form, no terminate
  // request, the normal exit code, and the backend's own state cleared (on the headless backend:
  // the test script, the pump hook and the logs).
  void Reset();

 private:
  friend class Form;
  std::string title_;
  Form* main_form_ = nullptr;
  bool terminated_ = false;
  int exit_code_ = 0;
};

// The program's exit codes: a normal end (finished, installed and started), an end after a box
// that ends the program, and an end the user asked for (Cancel on any screen or during a copy,
// closing the window). 2 is the wrong command line's (app/).
inline constexpr int kExitNormal = 0;
inline constexpr int kExitAfterFault = 1;
inline constexpr int kExitCancelled = 5;

Application& App();

enum class MessageButtons { kOk, kYesNo };
enum class MessageAnswer { kOk, kYes, kNo };

// A modal error box: error icon, title "Error", '\r' as line breaks. With kYesNo, Yes is the
// default (Enter) and No the escape answer; closing the box without an answer gives kNo.
MessageAnswer ErrorBox(const std::string& text, MessageButtons buttons = MessageButtons::kOk);

// Told of every error box once it has been answered: its text and the answer. Unset (the
// default): nothing is told. For a record of the run; it changes nothing the box does.
void SetErrorBoxObserver(std::function<void(const std::string& text, MessageAnswer answer)>);

// The system's default sound.
void Beep();

}  // namespace platform
