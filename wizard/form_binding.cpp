// Building a TInstForm from a form description: the published fields and handlers by name,
// the controls created and bound, every field checked to be bound.
#include "wizard/form_binding.h"

#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace wizard {
namespace {

// Published fields and handlers: the names the form description binds to.
using FieldRef =
    std::variant<platform::Panel * TInstForm::*, platform::Button * TInstForm::*,
                 platform::Label * TInstForm::*, platform::CheckListBox * TInstForm::*,
                 platform::RadioButton * TInstForm::*, platform::SpawnApplication TInstForm::*>;

struct PublishedField {
  std::string_view name;
  FieldRef field;
};

constexpr PublishedField kPublishedFields[] = {
    {"Panel1", &TInstForm::Panel1},
    {"CanBut", &TInstForm::CanBut},
    {"NextBut", &TInstForm::NextBut},
    {"BackBut", &TInstForm::BackBut},
    {"Label1", &TInstForm::Label1},
    {"CheckListBox1", &TInstForm::CheckListBox1},
    {"DoRun", &TInstForm::DoRun},
    {"RadioButton1", &TInstForm::RadioButton1},
    {"RadioButton2", &TInstForm::RadioButton2},
    {"Label2", &TInstForm::Label2},
};

struct PublishedHandler {
  std::string_view name;
  void (TInstForm::*handler)();
};

constexpr PublishedHandler kPublishedHandlers[] = {
    {"GoBack", &TInstForm::GoBack},         {"GoNext", &TInstForm::GoNext},
    {"DoCancel", &TInstForm::DoCancel},     {"Initialize", &TInstForm::Initialize},
    {"CheckClick", &TInstForm::CheckClick},
};

const PublishedField* FindField(std::string_view name) {
  for (const auto& f : kPublishedFields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

const PublishedHandler* FindHandler(std::string_view name) {
  for (const auto& h : kPublishedHandlers) {
    if (h.name == name) return &h;
  }
  return nullptr;
}

template <typename T>
T* Make(const ComponentDescription& d, platform::Control* parent) {
  return new T(std::string(d.name), parent);
}

// Creates the control a description names, or nullptr for a launcher (no control).
std::unique_ptr<platform::Control> CreateControl(const ComponentDescription& d,
                                                 platform::Control* parent) {
  switch (d.kind) {
    case ComponentKind::kPanel:
      return std::unique_ptr<platform::Control>(Make<platform::Panel>(d, parent));
    case ComponentKind::kLabel:
      return std::unique_ptr<platform::Control>(Make<platform::Label>(d, parent));
    case ComponentKind::kButton: {
      auto* b = Make<platform::Button>(d, parent);
      b->SetDefault((d.button_role & kDefaultButton) != 0);
      b->SetCancel((d.button_role & kCancelButton) != 0);
      return std::unique_ptr<platform::Control>(b);
    }
    case ComponentKind::kRadioButton:
      return std::unique_ptr<platform::Control>(Make<platform::RadioButton>(d, parent));
    case ComponentKind::kCheckListBox: {
      auto* c = Make<platform::CheckListBox>(d, parent);
      c->SetItemHeight(d.item_height);
      return std::unique_ptr<platform::Control>(c);
    }
    case ComponentKind::kSpawnApplication:
      return nullptr;
  }
  return nullptr;
}

// Stores `control` in the published field, when the field's type fits the control.
bool StoreInField(TInstForm& form, const FieldRef& field, platform::Control* control) {
  return std::visit(
      [&](auto member) -> bool {
        using Member = decltype(member);
        if constexpr (std::is_same_v<Member, platform::SpawnApplication TInstForm::*>) {
          return false;
        } else {
          using Pointer = std::remove_reference_t<decltype(form.*member)>;
          auto* typed = dynamic_cast<Pointer>(control);
          if (typed == nullptr) return false;
          form.*member = typed;
          return true;
        }
      },
      field);
}

platform::Control* FindControl(TInstForm& form, std::string_view name) {
  if (name.empty()) return &form;
  std::vector<platform::Control*> stack{&form};
  while (!stack.empty()) {
    platform::Control* c = stack.back();
    stack.pop_back();
    if (c->name() == name) return c;
    for (platform::Control* child : c->children()) stack.push_back(child);
  }
  return nullptr;
}

}  // namespace

namespace {

std::string UnpublishedHandler(const std::string& owner, std::string_view handler) {
  return owner + " names the handler \"" + std::string(handler) +
         "\", which TInstForm does not publish.";
}

// Binds the form's activation event to its handler. Returns the error, or an empty text.
std::string BindActivation(TInstForm& form, const FormDescription& description) {
  const PublishedHandler* activate = FindHandler(description.on_activate);
  if (activate == nullptr) {
    return UnpublishedHandler("The form " + std::string(description.name), description.on_activate);
  }
  form.on_activate = [raw = &form, h = activate->handler] { (raw->*h)(); };
  return "";
}

// Sets up the launcher field `field` from the description's launcher settings. Returns the
// error, or an empty text.
std::string BindLauncher(TInstForm& form, const FormDescription& description,
                         const ComponentDescription& d, const FieldRef& field) {
  auto* member = std::get_if<platform::SpawnApplication TInstForm::*>(&field);
  if (member == nullptr) {
    return "The component \"" + std::string(d.name) + "\" is not a launcher in TInstForm.";
  }
  platform::SpawnApplication& run = form.*(*member);
  run.NotifyWhenDone = description.do_run.notify_when_done;
  run.ShowState = platform::WindowState::kNormal;
  run.SpawnCommand = platform::ShellVerb::kOpen;
  run.TimeOut = description.do_run.time_out;
  return "";
}

// Creates the control `d` describes under its parent, stores it in `field`, gives it its
// properties and binds its click handler. Returns the error, or an empty text.
std::string BindControl(TInstForm& form, const ComponentDescription& d, const FieldRef& field) {
  platform::Control* parent = FindControl(form, d.parent);
  if (parent == nullptr) {
    return "The component \"" + std::string(d.name) + "\" names the parent \"" +
           std::string(d.parent) + "\", which is not described before it.";
  }
  std::unique_ptr<platform::Control> control = CreateControl(d, parent);
  platform::Control* c = control.get();
  form.Adopt(std::move(control));
  if (!StoreInField(form, field, c)) {
    return "The component \"" + std::string(d.name) + "\" does not fit the type of its field.";
  }
  c->SetBounds(d.left, d.top, d.width, d.height);
  c->SetAnchors(d.anchors);
  c->SetCaption(std::string(d.caption));
  c->SetTabOrder(d.tab_order);
  c->SetVisible(d.visible);
  if (d.on_click.empty()) return "";
  const PublishedHandler* h = FindHandler(d.on_click);
  if (h == nullptr) {
    return UnpublishedHandler("The component \"" + std::string(d.name) + "\"", d.on_click);
  }
  c->on_click = [raw = &form, handler = h->handler] { (raw->*handler)(); };
  return "";
}

// The error for the first published control field the description left unbound, or an empty
// text. Launchers are fields of their own and always there.
std::string UnboundFieldError(const TInstForm& form) {
  for (const auto& f : kPublishedFields) {
    const bool bound = std::visit(
        [&](auto member) -> bool {
          if constexpr (std::is_same_v<decltype(member), platform::SpawnApplication TInstForm::*>) {
            return true;
          } else {
            return form.*member != nullptr;
          }
        },
        f.field);
    if (!bound) {
      return "TInstForm publishes \"" + std::string(f.name) +
             "\", which the form description does not describe.";
    }
  }
  return "";
}

// Binds one component of the description to its published field. Returns the error, or an
// empty text.
std::string BindComponent(TInstForm& form, const FormDescription& description,
                          const ComponentDescription& d) {
  const PublishedField* field = FindField(d.name);
  if (field == nullptr) {
    return "The form " + std::string(description.name) + " describes the component \"" +
           std::string(d.name) + "\", which TInstForm does not publish.";
  }
  if (d.kind == ComponentKind::kSpawnApplication) {
    return BindLauncher(form, description, d, field->field);
  }
  return BindControl(form, d, field->field);
}

}  // namespace

std::unique_ptr<TInstForm> CreateFormFrom(const FormDescription& description, std::string& error) {
  auto form = std::make_unique<TInstForm>();
  form->SetCaption(std::string(description.caption));
  form->SetFont(std::string(description.font_name), description.font_points);
  form->Resize(description.outer_width, description.outer_height);
  error = BindActivation(*form, description);
  if (!error.empty()) return nullptr;
  for (const ComponentDescription& d : description.components) {
    error = BindComponent(*form, description, d);
    if (!error.empty()) return nullptr;
  }
  error = UnboundFieldError(*form);
  if (!error.empty()) return nullptr;
  return form;
}

}  // namespace wizard
