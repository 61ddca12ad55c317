// The widget model: application object, form and controls, message box and beep.
//
// A small retained model in the manner of a classic RAD toolkit. Each control keeps its
// properties (place, size, caption, visibility, anchors, checks) and tells the backend when
// one changes; the backend (headless, Qt or Win32, chosen at link time) owns whatever the
// host needs to show it. Nothing in this header depends on a backend's headers.
//
// Captions are single-byte texts; '\r' starts a new line in a label or a message box, and '&'
// marks the next letter of a button's caption as its Alt shortcut ("&&" is a plain '&').
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Form;
class UiPeer;

enum class ControlKind { kForm, kPanel, kLabel, kButton, kRadioButton, kCheckListBox };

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
  kChecked,   // radio button
  kItems,     // check list box: items added or removed
  kItemCheck, // check list box: one item's mark
  kTabOrder,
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

  const std::string& caption() const { return caption_; }
  virtual void SetCaption(const std::string& caption);

  unsigned anchors() const { return anchors_; }
  void SetAnchors(unsigned anchors) { anchors_ = anchors; }

  int tab_order() const { return tab_order_; }
  void SetTabOrder(int order);

  // The click event; what a mouse click, the control's key or a program's Click() runs.
  std::function<void()> on_click;
  // Runs on_click when the control is showing and enabled; returns whether it ran.
  bool Click();

  // Backend side: the host's counterpart of this control, owned here.
  UiPeer* peer() const { return peer_.get(); }
  void set_peer(std::unique_ptr<UiPeer> peer);

 protected:
  void Changed(Property what);
  // Called when the parent's size changes from (old_w, old_h); applies the anchors.
  void ParentResized(int old_w, int old_h, int new_w, int new_h);

 private:
  ControlKind kind_;
  std::string name_;
  Control* parent_;
  std::vector<Control*> children_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  std::string caption_;
  unsigned anchors_ = kAnchorsDefault;
  int tab_order_ = 0;
  std::unique_ptr<UiPeer> peer_;
};

// A panel with a raised edge that holds other controls.
class Panel : public Control {
 public:
  Panel(std::string name, Control* parent) : Control(ControlKind::kPanel, std::move(name), parent) {}
};

// A label that sizes itself to its text: no wrapping, '\r' starts a new line.
class Label : public Control {
 public:
  Label(std::string name, Control* parent) : Control(ControlKind::kLabel, std::move(name), parent) {}
  void SetCaption(const std::string& caption) override;  // also resizes the label
};

class Button : public Control {
 public:
  Button(std::string name, Control* parent) : Control(ControlKind::kButton, std::move(name), parent) {}
  // The default button is pressed by Enter, the cancel button by Esc.
  bool is_default() const { return default_; }
  bool is_cancel() const { return cancel_; }
  void SetDefault(bool v) { default_ = v; }
  void SetCancel(bool v) { cancel_ = v; }
  // The upper-case letter after '&' in the caption, or 0.
  char Shortcut() const;
  // Gives this button the keyboard focus.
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
  void SetChecked(int index, bool checked);
  void Clear();
  int Add(const std::string& text);  // returns the new item's index
  int item_height() const { return item_height_; }
  void SetItemHeight(int h) { item_height_ = h; }

 private:
  struct Item {
    std::string text;
    bool checked = false;
  };
  std::vector<Item> items_;
  int item_height_ = 16;
};

enum class Key { kEnter, kEscape, kTab, kSpace };

// A top-level window. width() and height() are its outer size, frame and title bar included;
// its children are placed in its client area.
class Form : public Control {
 public:
  explicit Form(std::string name);
  ~Form() override;

  // Client size: the outer size less the frame and the title bar (backend metrics).
  int client_width() const;
  int client_height() const;
  // Changes the outer size and lays out the anchored children.
  void Resize(int outer_width, int outer_height);

  // Fired once, on the first activation after the message loop has shown the form.
  std::function<void()> on_activate;
  // Runs on_activate unless it has run already; backends call this.
  void Activate();
  bool activated() const { return activated_; }

  Button* focused_button() const { return focused_; }
  void set_focused_button(Button* b) { focused_ = b; }

  // Keyboard handling as a dialog does it: Enter presses the default button, Esc the cancel
  // button, Alt+letter the button with that shortcut. A hidden or disabled button answers
  // neither. Returns whether a button was pressed.
  bool PressKey(Key key);
  bool PressAlt(char letter);

 private:
  bool activated_ = false;
  Button* focused_ = nullptr;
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
  // after the request.
  void Run();
  // Lets the pending messages run; callable from within handlers, re-entrantly.
  void ProcessMessages();
  // Asks the loop to end. Nothing ends at once: the running handlers finish first.
  void Terminate();
  bool terminated() const { return terminated_; }
  // Back to the state of a new process (tests).
  void Reset();

 private:
  std::string title_;
  Form* main_form_ = nullptr;
  bool terminated_ = false;
};

Application& App();

enum class MessageButtons { kOk, kYesNo };
enum class MessageAnswer { kOk, kYes, kNo };

// A modal error box: error icon, title "Error", '\r' as line breaks. With kYesNo, Yes is the
// default (Enter) and No the escape answer; closing the box without an answer gives kNo.
MessageAnswer ErrorBox(const std::string& text, MessageButtons buttons = MessageButtons::kOk);

// The system's default sound.
void Beep();

}  // namespace platform
