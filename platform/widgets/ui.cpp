// The widget model: properties, anchors, radio groups, dialog keys, the application object.
// Everything the host does goes through platform/widgets/ui_backend.h.
#include "platform/widgets/ui.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "platform/widgets/ui_backend.h"

namespace platform {
namespace {

// One axis of an anchored control: `pos` and `size` as placed, `delta` the parent's growth
// since then. Both edges anchored: the size follows; the far edge only: the control moves;
// neither: the centre moves by half the growth.
void AnchorAxis(bool near_edge, bool far_edge, int delta, int& pos, int& size) {
  // Both edges anchored: a 100-wide control whose parent grew by 40 becomes 140 wide, and a shrink
  // of 150 would give -50, which is clamped to 0. Near edge only matches no branch, so pos and
  // size stay as placed.
  if (near_edge && far_edge) {
    size = std::max(0, size + delta);
  } else if (far_edge) {
    pos += delta;
  } else if (!near_edge) {
    // Integer division truncates toward zero, so a growth of 5 moves the centre by 2 and a shrink
    // of 5 moves it by -2.
    pos += delta / 2;
  }
}

// Tab stops are the usable buttons and check list boxes, plus one radio button per group. Labels,
// panels and forms never take the focus by Tab.
bool IsTabStop(const Control& c) {
  if (!c.Usable()) return false;
  switch (c.kind()) {
    case ControlKind::kButton:
    case ControlKind::kCheckListBox:
      return true;
    case ControlKind::kRadioButton:
      return IsRadioTabStop(static_cast<const RadioButton&>(c));
    default:
      return false;
  }
}

// Presses `b` as a key or a click would; false when it is hidden or disabled.
bool Press(Button* b) {
  // The press counts as done once the button is usable, even if it has no on_click handler,
  // because Click's result is not looked at.
  if (b == nullptr || !b->Usable()) return false;
  b->Click();
  return true;
}

}  // namespace

// ---- Tab order ------------------------------------------------------------------------------

std::vector<Control*> ChildrenInTabOrder(const Control& parent) {
  // The children are copied and then sorted stably, so equal tab orders keep creation order. For
  // example, orders 1, 0, 1 give the second child, then the first, then the third.
  std::vector<Control*> kids = parent.children();
  std::stable_sort(kids.begin(), kids.end(), [](const Control* a, const Control* b) {
    return a->tab_order() < b->tab_order();
  });
  return kids;
}

std::vector<Control*> ControlsInTabOrder(const Control& root) {
  std::vector<Control*> out;
  // A lambda cannot name itself, so it takes itself as `self`. The walk is pre-order: each control
  // comes before its descendants, and `root` itself is never added.
  auto collect = [&out](auto&& self, const Control& c) -> void {
    for (Control* kid : ChildrenInTabOrder(c)) {
      out.push_back(kid);
      self(self, *kid);
    }
  };
  collect(collect, root);
  return out;
}

// A parentless radio button is a group of one, so it is always its own stop.
bool IsRadioTabStop(const RadioButton& radio) {
  if (radio.checked()) return true;
  if (radio.parent() == nullptr) return true;
  const std::vector<Control*> siblings = ChildrenInTabOrder(*radio.parent());
  const Control* first = nullptr;
  // The siblings are scanned in tab order. Any checked sibling (this radio is unchecked by now)
  // means no unchecked one is a stop; otherwise the first radio seen is the stop. For radios A, B,
  // C with none checked, only A answers true; with B checked, A returns false on reaching B.
  for (const Control* sibling : siblings) {
    if (sibling->kind() != ControlKind::kRadioButton) continue;
    if (static_cast<const RadioButton*>(sibling)->checked()) return false;
    if (first == nullptr) first = sibling;
  }
  return first == &radio;
}

// ---- Control ---------------------------------------------------------------------------------

Control::Control(ControlKind kind, std::string name, Control* parent)
    : kind_(kind), name_(std::move(name)), parent_(parent), visible_(kind != ControlKind::kForm) {
  // Registering here makes children_ follow creation order, which ChildrenInTabOrder relies on for
  // ties. visible_ starts false only for forms.
  if (parent_ != nullptr) parent_->children_.push_back(this);
}

// The peer goes first, while the control is still linked into the tree. Children are not deleted
// here; they only lose their parent.
Control::~Control() {
  peer_.reset();
  for (Control* child : children_) child->parent_ = nullptr;
  // A form skips this step because its Form part is already destroyed by the time the base
  // destructor runs.
  if (kind_ != ControlKind::kForm) {
    Form* f = form();
    if (f != nullptr && f->focused_ == this) f->focused_ = nullptr;
  }
  // The control is unlinked so that later layout and tab-order walks over the parent never reach
  // it.
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

// The walk goes to the root. A tree whose root is not a form, such as a parentless panel, has no
// form, and the result is nullptr.
Form* Control::form() {
  Control* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return c->kind_ == ControlKind::kForm ? static_cast<Form*>(c) : nullptr;
}

int Control::ClientWidthForChildren() const {
  if (kind_ == ControlKind::kForm) return static_cast<const Form*>(this)->client_width();
  return width_;
}

int Control::ClientHeightForChildren() const {
  if (kind_ == ControlKind::kForm) return static_cast<const Form*>(this)->client_height();
  return height_;
}

// ApplyBounds runs before RememberAnchorOrigin, so the recorded origin is the new, clamped place.
void Control::SetBounds(int left, int top, int width, int height) {
  ApplyBounds(left, top, std::max(0, width), std::max(0, height));
  RememberAnchorOrigin();
}

void Control::ApplyBounds(int left, int top, int width, int height) {
  // An unchanged place sends no update and lays out no children. The client size is read before
  // the assignments because LayoutChildren compares it with the new one.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  const int old_cw = ClientWidthForChildren();
  const int old_ch = ClientHeightForChildren();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Changed(Property::kBounds);
  LayoutChildren(old_cw, old_ch);
}

// A pure move leaves the client size as it was, so the anchored children are not touched.
void Control::LayoutChildren(int old_client_width, int old_client_height) {
  const int cw = ClientWidthForChildren();
  const int ch = ClientHeightForChildren();
  if (cw == old_client_width && ch == old_client_height) return;
  for (Control* child : children_)
    child->ParentResized(old_client_width, old_client_height, cw, ch);
}

// A control with no parent records a parent size of 0.
void Control::RememberAnchorOrigin() {
  origin_.left = left_;
  origin_.top = top_;
  origin_.width = width_;
  origin_.height = height_;
  origin_.parent_width = parent_ != nullptr ? parent_->ClientWidthForChildren() : 0;
  origin_.parent_height = parent_ != nullptr ? parent_->ClientHeightForChildren() : 0;
}

void Control::ParentResized(int /*old_w*/, int /*old_h*/, int new_w, int new_h) {
  // Measured from where the program last placed the control, so that shrinking the parent
  // (even below the control's size) and growing it back returns to the same place.
  int left = origin_.left, width = origin_.width;
  int top = origin_.top, height = origin_.height;
  // Worked example: left 10, width 100, anchored left and right, parent 400 wide at the origin. At
  // 300 the width becomes 0, and back at 400 it is 100 again, because the growth is measured from
  // the origin and not from the current size.
  AnchorAxis(anchors_ & kAnchorLeft, anchors_ & kAnchorRight, new_w - origin_.parent_width, left,
             width);
  AnchorAxis(anchors_ & kAnchorTop, anchors_ & kAnchorBottom, new_h - origin_.parent_height, top,
             height);
  // ApplyBounds, not SetBounds, is called here, so the origin stays put and the resize can be
  // undone.
  ApplyBounds(left, top, width, height);
}

void Control::SetAnchors(unsigned anchors) {
  anchors_ = anchors;
  RememberAnchorOrigin();
}

void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  // placed_ is set before centring so a form is centred only the first time it is shown. Centring
  // happens before Changed(kVisible), so the peer has the centred place before it shows the
  // window.
  if (visible && kind_ == ControlKind::kForm) {
    Form& f = static_cast<Form&>(*this);
    if (!f.placed_) {
      f.placed_ = true;
      // The desktop is in device pixels: centred is the window as the host shows it.
      const backend::Rect desk = backend::Desktop();
      const backend::Rect shown =
          peer_ != nullptr ? peer_->DeviceBounds() : backend::Rect{left_, top_, width_, height_};
      // On a 1920x1080 desktop at 0,0, an 800x600 window goes to 560,240. A window larger than the
      // desktop is clamped to the desktop's left and top.
      ApplyBounds(std::max(desk.left, desk.left + (desk.width - shown.width) / 2),
                  std::max(desk.top, desk.top + (desk.height - shown.height) / 2), width_, height_);
    }
  }
  Changed(Property::kVisible);
}

// Unlike Usable, this ignores enabled_.
bool Control::Showing() const {
  for (const Control* c = this; c != nullptr; c = c->parent_) {
    if (!c->visible_) return false;
  }
  return true;
}

void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed(Property::kEnabled);
}

// Any hidden or disabled ancestor blocks input to the whole subtree.
bool Control::Usable() const {
  for (const Control* c = this; c != nullptr; c = c->parent_) {
    if (!c->visible_ || !c->enabled_) return false;
  }
  return true;
}

void Control::SetCaption(const std::string& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Changed(Property::kCaption);
}

void Control::SetTabOrder(int order) {
  if (tab_order_ == order) return;
  tab_order_ = order;
  Changed(Property::kTabOrder);
}

bool Control::Click() {
  // The result is false when the control is not usable or has no handler.
  if (!Usable() || !on_click) return false;
  // A copy: the handler may rebind on_click while it runs.
  std::function<void()> handler = on_click;
  handler();
  return true;
}

void Control::set_peer(std::unique_ptr<UiPeer> peer) { peer_ = std::move(peer); }

// realized_ makes peer creation happen once. The recursion still runs each time, so children added
// later get their peers. The label is measured only after SyncAll, once the peer has applied the
// font and scale.
void Control::Realize() {
  if (!realized_) {
    realized_ = true;
    peer_ = backend::CreatePeer(*this);
    if (peer_ != nullptr) peer_->SyncAll();
    if (kind_ == ControlKind::kLabel) static_cast<Label*>(this)->AutoSize();
  }
  for (Control* child : children_) child->Realize();
}

// The order matters: the scale is applied first so the label is measured in the new font, then the
// bounds are applied at the new scale, then the list's item height.
void Control::Rescale() {
  if (peer_ == nullptr) return;
  peer_->Update(Property::kScale);
  if (kind_ == ControlKind::kLabel) static_cast<Label*>(this)->AutoSize();
  peer_->Update(Property::kBounds);
  if (kind_ == ControlKind::kCheckListBox) peer_->Update(Property::kItemHeight);
}

// Realize's SyncAll pushes every property in kSyncOrder, so the single update is not needed
// afterwards. A control under an unrealized parent has no peer, and nothing is sent.
void Control::Changed(Property what) {
  // A control created after its form was shown gets its peer on its first change.
  if (!realized_ && parent_ != nullptr && parent_->realized_) {
    Realize();
    return;
  }
  if (peer_ != nullptr) peer_->Update(what);
}

// ---- Display scale ---------------------------------------------------------------------------

namespace backend {

// Model 100 shows as 120 at 144 dpi and as 80 at 96 dpi. lround rounds halves away from zero.
int ToDevice(int model, int dpi) {
  return static_cast<int>(std::lround(static_cast<double>(model) * dpi / kDesignDpi));
}

// A non-positive dpi leaves the value as it is instead of dividing by zero. Device 120 at 144 dpi
// gives model 100.
int ToModel(int device, int dpi) {
  if (dpi <= 0) return device;
  return static_cast<int>(std::lround(static_cast<double>(device) * kDesignDpi / dpi));
}

int ToModelCeil(int device, int dpi) {
  if (dpi <= 0) return device;
  // Device 121 at 144 dpi gives 100.83, which rounds up to 101. The 1e-9 keeps an exact 100 that
  // floating point computes as 100.0000000001 from being bumped to 101.
  return static_cast<int>(std::ceil(static_cast<double>(device) * kDesignDpi / dpi - 1e-9));
}

}  // namespace backend

// ---- UiPeer: what every backend's peer shares ---------------------------------------------

UiPeer::UiPeer(Control& control) : control_(control) {
  // A form's peer starts with the backend's default frame until the host reports its real
  // geometry.
  if (control.kind() == ControlKind::kForm) device_frame_ = backend::DefaultFrame();
}

// A control with no form is shown at the design resolution, which gives a 1:1 scale.
int UiPeer::Dpi() const {
  const Form* form = control_.form();
  return form != nullptr ? form->dpi() : kDesignDpi;
}

void UiPeer::Update(Property what) {
  // busy_ drops updates that arrive while this peer is already applying or reporting, so host
  // callbacks do not loop back into the host.
  if (busy_ || !HasHostControl()) return;
  {
    Busy busy(*this);
    BeginShow();
    Apply(what);
    EndShow();
  }
  // Shown runs after the Busy scope has closed.
  Shown(what);
}

void UiPeer::SyncAll() {
  for (Property p : kSyncOrder) Update(p);
}

// For a form, left and top are used unscaled as desktop device pixels. The size is the scaled
// client area plus the device frame; for example, client 400 at 144 dpi with a 16-pixel frame
// width gives 496.
backend::Rect UiPeer::DeviceBounds() const {
  const int dpi = Dpi();
  if (control_.kind() == ControlKind::kForm) {
    const auto& form = static_cast<const Form&>(control_);
    return backend::Rect{form.left(), form.top(),
                         backend::ToDevice(form.client_width(), dpi) + device_frame_.width,
                         backend::ToDevice(form.client_height(), dpi) + device_frame_.height};
  }
  backend::Rect r{backend::ToDevice(control_.left(), dpi), backend::ToDevice(control_.top(), dpi),
                  backend::ToDevice(control_.width(), dpi),
                  backend::ToDevice(control_.height(), dpi)};
  // A radio button is kept at least one text line high and stays centred on its place. For
  // example, height 10 with a 16-pixel line gives top -= 3 and height 16.
  if (control_.kind() == ControlKind::kRadioButton) {
    const int line = backend::MeasureText(control_, "").height;
    if (r.height < line) {
      r.top -= (line - r.height) / 2;
      r.height = line;
    }
  }
  return r;
}

void UiPeer::ReportFormGeometry(const backend::Rect& outer, const backend::Size& client) {
  // Reports while busy are ignored, so an echo of the peer's own ShowBounds does not feed back.
  // Only a form takes geometry from the host.
  if (busy_ || control_.kind() != ControlKind::kForm) return;
  Busy busy(*this);
  auto& form = static_cast<Form&>(control_);
  const int dpi = Dpi();
  // The frame is taken from the host's outer and client sizes and clamped at 0 on both axes.
  device_frame_ = backend::Size{std::max(0, outer.width - client.width),
                                std::max(0, outer.height - client.height)};
  // A client size that is the model's, scaled, stays the model's: no rounding drift.
  const int client_width = client.width == backend::ToDevice(form.client_width(), dpi)
                               ? form.client_width()
                               : backend::ToModel(client.width, dpi);
  // Worked drift: at 96 dpi a model client height of 402 shows as 322, and ToModel(322) gives
  // 402.5, which rounds to 403. The equality test keeps 402.
  const int client_height = client.height == backend::ToDevice(form.client_height(), dpi)
                                ? form.client_height()
                                : backend::ToModel(client.height, dpi);
  // The outer size passed on is the model client size plus the frame converted to model pixels,
  // and the host's left and top are used as reported.
  form.HostGeometryChanged(
      outer.left, outer.top, client_width + backend::ToModel(device_frame_.width, dpi),
      client_height + backend::ToModel(device_frame_.height, dpi), client_width, client_height);
}

// The Busy scope is held while Hide runs, so its kVisible change reaches Update while busy_ is set
// and is not sent back to the host.
void UiPeer::ReportHidden() {
  Busy busy(*this);
  control_.Hide();
}

void UiPeer::Apply(Property what) {
  // Properties that every kind shares are handled first. A kind-specific property reaches
  // ApplyToKind only when ApplyShared returns false.
  if (!ApplyShared(what)) ApplyToKind(what);
}

bool UiPeer::ApplyShared(Property what) {
  switch (what) {
    case Property::kBounds:
      ShowBounds(DeviceBounds());
      return true;
    case Property::kScale:
      ShowScale(Dpi());
      return true;
    case Property::kVisible:
      ShowVisible(control_.visible());
      return true;
    case Property::kEnabled:
      ShowEnabled(control_.enabled());
      return true;
    case Property::kTabOrder:
      ShowTabOrder();
      return true;
    default:
      return false;
  }
}

void UiPeer::ApplyToKind(Property what) {
  // Each kind reacts only to its own properties and ignores the rest. A panel has nothing beyond
  // the shared ones.
  switch (control_.kind()) {
    case ControlKind::kPanel:
      return;
    case ControlKind::kForm:
    case ControlKind::kLabel:
      if (what == Property::kCaption) ShowText(control_.caption());
      return;
    case ControlKind::kButton:
      if (what == Property::kCaption) {
        ShowText(control_.caption());
      } else if (what == Property::kButtonRole) {
        ShowDefault(static_cast<const Button&>(control_).is_default());
      }
      return;
    case ControlKind::kRadioButton:
      if (what == Property::kCaption) {
        ShowText(control_.caption());
        ShowBounds(DeviceBounds());  // its height follows the text's
      } else if (what == Property::kChecked) {
        ShowChecked(static_cast<const RadioButton&>(control_).checked());
      }
      return;
    case ControlKind::kCheckListBox: {
      const auto& list = static_cast<const CheckListBox&>(control_);
      switch (what) {
        case Property::kItems:
          ShowItems(list);
          return;
        case Property::kItemCheck:
          ShowItemChecks(list);
          return;
        case Property::kItemHeight:
          ShowItemHeight(backend::ToDevice(list.item_height(), Dpi()));
          return;
        case Property::kItemIndex:
          ShowCurrentItem(list.item_index());
          return;
        default:
          return;
      }
    }
  }
}

// ---- Label, Button, RadioButton, CheckListBox ----------------------------------------------

void Label::SetCaption(const std::string& caption) {
  // The base call stores the caption and notifies the peer before AutoSize measures it. AutoSize
  // goes through SetBounds, so the new size also becomes the anchor origin.
  Control::SetCaption(caption);
  AutoSize();
}

// Device width 121 at 144 dpi gives 101 model pixels, which shows as 121.2, rounded to 121, so the
// text fits.
void Label::AutoSize() {
  // Measured in device pixels at the form's scale; rounded up, so that it fits once scaled.
  const backend::Size size = backend::MeasureText(*this, caption());
  const Form* f = form();
  const int dpi = f != nullptr ? f->dpi() : kDesignDpi;
  SetBounds(left(), top(), backend::ToModelCeil(size.width, dpi),
            backend::ToModelCeil(size.height, dpi));
}

void Button::SetDefault(bool v) {
  if (default_ == v) return;
  default_ = v;
  Changed(Property::kButtonRole);
}

void Button::SetCancel(bool v) {
  if (cancel_ == v) return;
  cancel_ = v;
  Changed(Property::kButtonRole);
}

char Button::Shortcut() const {
  const std::string& text = caption();
  // The loop stops one character before the end, so a trailing '&' has no letter and gives 0.
  // "&&Save &As" skips the "&&" and gives 'A'.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;  // "&&" is a plain '&'
      continue;
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

void Button::SetFocus() {
  // The focus is recorded in the model even without a peer, and the host focus is moved only when
  // a peer exists.
  if (Form* f = form()) f->set_focused_control(this);
  if (peer() != nullptr) peer()->Focus();
}

void RadioButton::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  Changed(Property::kChecked);
  // Unchecking touches no sibling. Only children of the same parent that are radio buttons count
  // as the group.
  if (!checked || parent() == nullptr) return;
  for (Control* sibling : parent()->children()) {
    if (sibling == this || sibling->kind() != ControlKind::kRadioButton) continue;
    auto* radio = static_cast<RadioButton*>(sibling);
    // Siblings are cleared by writing the field and notifying each one. Siblings that are already
    // unchecked send nothing.
    if (!radio->checked_) continue;
    radio->checked_ = false;
    radio->Changed(Property::kChecked);
  }
}

void CheckListBox::SetChecked(int index, bool checked) {
  // An out-of-range index or an unchanged mark sends no update. Otherwise one kItemCheck covers
  // the whole list.
  if (index < 0 || index >= count()) return;
  Item& item = items_[static_cast<size_t>(index)];
  if (item.checked == checked) return;
  item.checked = checked;
  Changed(Property::kItemCheck);
}

void CheckListBox::Clear() {
  // Clearing an empty list that has no current item sends nothing. Clearing also drops the current
  // item.
  if (items_.empty() && item_index_ == -1) return;
  items_.clear();
  item_index_ = -1;
  Changed(Property::kItems);
}

int CheckListBox::Add(const std::string& text) {
  // Duplicate texts are allowed. The new item is unchecked and the current item is not moved.
  items_.push_back(Item{text, false});
  Changed(Property::kItems);
  return count() - 1;
}

void CheckListBox::SetItemHeight(int h) {
  if (item_height_ == h) return;
  item_height_ = h;
  Changed(Property::kItemHeight);
}

void CheckListBox::SetItemIndex(int index) {
  // An out-of-range index is normalised to -1 before the compare, so setting 7 on a 3-item list
  // that already has no current item sends nothing.
  if (index < 0 || index >= count()) index = -1;
  if (item_index_ == index) return;
  item_index_ = index;
  Changed(Property::kItemIndex);
}

// ---- Form ----------------------------------------------------------------------------------

Form::Form(std::string name) : Control(ControlKind::kForm, std::move(name), nullptr) {
  // Until the host reports its frame, the client size is the outer size less the backend's default
  // frame.
  const backend::Size frame = backend::DefaultFrame();
  frame_width_ = frame.width;
  frame_height_ = frame.height;
}

Form::~Form() {
  // The application's main-form pointer is cleared so Run and UserClosed never reach a destroyed
  // form.
  if (App().main_form_ == this) App().main_form_ = nullptr;
}

// An outer size smaller than the frame gives a client size of 0.
int Form::client_width() const { return std::max(0, width() - frame_width_); }
int Form::client_height() const { return std::max(0, height() - frame_height_); }

void Form::Resize(int outer_width, int outer_height) {
  SetBounds(left(), top(), outer_width, outer_height);
}

void Form::HostGeometryChanged(int left, int top, int outer_width, int outer_height,
                               int client_width, int client_height) {
  // The old client size is read before the frame changes, because the client size depends on the
  // frame.
  const int old_cw = this->client_width();
  const int old_ch = this->client_height();
  frame_width_ = std::max(0, outer_width - client_width);
  frame_height_ = std::max(0, outer_height - client_height);
  if (left != left_ || top != top_ || outer_width != width_ || outer_height != height_) {
    left_ = left;
    top_ = top;
    width_ = std::max(0, outer_width);
    height_ = std::max(0, outer_height);
    Changed(Property::kBounds);
  }
  // This runs even when the outer rect is unchanged, since a new frame alone changes the client
  // size. The anchor origin is not touched.
  LayoutChildren(old_cw, old_ch);
}

void Form::HostDpiChanged(int dpi) {
  // Non-positive or unchanged dpi values are ignored.
  if (dpi <= 0 || dpi == dpi_) return;
  dpi_ = dpi;
  if (peer() != nullptr) peer()->Update(Property::kScale);
  // ControlsInTabOrder leaves out the form itself, whose scale was sent just above. Parents are
  // rescaled before their children.
  for (Control* c : ControlsInTabOrder(*this)) c->Rescale();
}

void Form::UserClosed() {
  // A handler replaces the default behaviour entirely. Without one, closing a form that is not the
  // main form does nothing.
  if (on_close) {
    on_close();
  } else if (App().main_form() == this) {
    App().Terminate();
  }
}

void Form::Activate() {
  if (activated_) return;
  activated_ = true;  // before the handler: a box it opens may activate the form again
  if (on_activate) {
    // The handler is copied, as in Click, so it may rebind on_activate while it runs.
    std::function<void()> handler = on_activate;
    handler();
  }
}

Button* Form::focused_button() const {
  if (focused_ == nullptr || focused_->kind() != ControlKind::kButton) return nullptr;
  return static_cast<Button*>(focused_);
}

bool Form::PressKey(Key key) {
  // The controls are collected once, before any handler runs for this key.
  const std::vector<Control*> controls = ControlsInTabOrder(*this);
  auto first_button = [&](auto wanted) -> Button* {
    for (Control* c : controls) {
      if (c->kind() != ControlKind::kButton) continue;
      auto* b = static_cast<Button*>(c);
      if (wanted(*b) && b->Usable()) return b;
    }
    return nullptr;
  };

  // A focused control cut off from this form, for example because its parent was destroyed, counts
  // as unusable.
  const bool focus_usable = focused_ != nullptr && focused_->form() == this && focused_->Usable();
  switch (key) {
    case Key::kEnter: {
      // Enter presses the focused usable button. With the focus on a radio button, a list or
      // nothing, it goes to the first usable default button in tab order.
      if (focus_usable && focused_->kind() == ControlKind::kButton) {
        return Press(static_cast<Button*>(focused_));
      }
      return Press(first_button([](const Button& b) { return b.is_default(); }));
    }
    case Key::kEscape:
      return Press(first_button([](const Button& b) { return b.is_cancel(); }));
    case Key::kSpace: {
      if (!focus_usable) return false;
      switch (focused_->kind()) {
        case ControlKind::kButton:
          return Press(static_cast<Button*>(focused_));
        case ControlKind::kRadioButton:
          // The radio is checked before its click runs, so the handler sees the new state. The key
          // counts as done even without a handler.
          static_cast<RadioButton*>(focused_)->SetChecked(true);
          focused_->Click();
          return true;
        case ControlKind::kCheckListBox: {
          auto* list = static_cast<CheckListBox*>(focused_);
          const int i = list->item_index();
          // With no current item, Space does nothing and returns false.
          if (i < 0) return false;
          list->SetChecked(i, !list->checked(i));
          return true;
        }
        default:
          return false;
      }
    }
    case Key::kTab: {
      std::vector<Control*> stops;
      for (Control* c : controls) {
        if (IsTabStop(*c)) stops.push_back(c);
      }
      if (stops.empty()) return false;
      auto at = std::find(stops.begin(), stops.end(), focused_);
      // If the focus is not a stop, focus moves to the first stop; from the last stop it wraps to
      // the first. For stops A, B, C with focus on C, the focus moves to A. A lone stop that
      // already has the focus returns false.
      Control* next = (at == stops.end() || at + 1 == stops.end()) ? stops.front() : *(at + 1);
      if (next == focused_) return false;
      focused_ = next;
      if (next->peer() != nullptr) next->peer()->Focus();
      return true;
    }
  }
  return false;
}

bool Form::PressAlt(char letter) {
  // Upper-casing makes Alt+s and Alt+S the same. A zero letter matches nothing.
  const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (wanted == 0) return false;
  const std::vector<Control*> controls = ControlsInTabOrder(*this);
  for (Control* c : controls) {
    if (c->kind() != ControlKind::kButton || !c->Usable()) continue;
    auto* b = static_cast<Button*>(c);
    // Only the first usable button in tab order with that shortcut is reached. A later button with
    // the same letter never is.
    if (b->Shortcut() == wanted) return Press(b);
  }
  return false;
}

// ---- Application ---------------------------------------------------------------------------

void Application::Initialize() { backend::InitializeHost(); }

void Application::SetTitle(const std::string& title) {
  title_ = title;
  backend::TitleChanged(title_);
}

void Application::CreateForm(Form& form) {
  // Later forms are ignored, and the form is not owned.
  if (main_form_ == nullptr) main_form_ = &form;
}

void Application::Run() {
  // A request made before the loop starts ends the program before anything is shown.
  if (main_form_ == nullptr || terminated_) return;
  // Peers are created before the loop starts, so the host has every control to show.
  main_form_->Realize();
  backend::RunLoop(*this, *main_form_);
}

void Application::ProcessMessages() { backend::ProcessPending(); }

void Application::Terminate() {
  // The flag is set before the backend is told.
  terminated_ = true;
  backend::TerminateRequested();
}

void Application::TerminateAfterFault() {
  exit_code_ = kExitAfterFault;
  Terminate();
}

void Application::TerminateCancelled() {
  // A fault's exit code wins over a cancel. TerminateAfterFault, by contrast, always overwrites
  // the code.
  if (exit_code_ != kExitAfterFault) exit_code_ = kExitCancelled;
  Terminate();
}

void Application::Reset() {
  // Forms are not touched. Only the application's pointer to the main form is dropped.
  title_.clear();
  main_form_ = nullptr;
  terminated_ = false;
  exit_code_ = kExitNormal;
  backend::ResetHost();
}

Application& App() {
  // A function-local static is created on the first call and shared by every caller.
  static Application app;
  return app;
}

namespace {

std::function<void(const std::string&, MessageAnswer)>& ErrorBoxObserver() {
  // The observer sits in a function-local static, so it exists on first use whatever the order of
  // static initialisation.
  static std::function<void(const std::string&, MessageAnswer)> observer;
  return observer;
}

}  // namespace

MessageAnswer ErrorBox(const std::string& text, MessageButtons buttons) {
  const MessageAnswer answer = backend::ShowErrorBox(text, buttons);
  // The observer is told after the box has been answered, with the same text. An empty observer is
  // skipped.
  if (ErrorBoxObserver()) ErrorBoxObserver()(text, answer);
  return answer;
}

void SetErrorBoxObserver(std::function<void(const std::string&, MessageAnswer)> observer) {
  ErrorBoxObserver() = std::move(observer);
}

void Beep() { backend::SoundBeep(); }

}  // namespace platform
