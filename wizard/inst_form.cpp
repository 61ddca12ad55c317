// TInstForm: the window built from its form description, and its start-up handler Initialize.
#include <string_view>
#include <utility>
#include <variant>

#include "diskset/archive.h"
#include "diskset/extract.h"
#include "diskset/state.h"
#include "platform/files/file_system.h"
#include "platform/files/paths.h"
#include "wizard/dos_setup.h"
#include "wizard/form_binding.h"
#include "wizard/form_description.h"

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

TInstForm::TInstForm() : platform::Form("InstForm") {}

TInstForm::~TInstForm() {
  if (InstForm == this) {
    InstForm = nullptr;
    diskset::SetStatusLineHook(nullptr);
  }
  // Children before parents: destroy in the reverse order of creation.
  while (!owned_.empty()) owned_.pop_back();
}

void TInstForm::Adopt(std::unique_ptr<platform::Control> control) {
  owned_.push_back(std::move(control));
}

std::unique_ptr<TInstForm> CreateFormFrom(const FormDescription& description, std::string& error) {
  auto form = std::make_unique<TInstForm>();
  form->SetCaption(std::string(description.caption));
  form->Resize(description.outer_width, description.outer_height);

  const PublishedHandler* activate = FindHandler(description.on_activate);
  if (activate == nullptr) {
    error = "The form " + std::string(description.name) + " names the handler \"" +
            std::string(description.on_activate) + "\", which TInstForm does not publish.";
    return nullptr;
  }
  TInstForm* raw = form.get();
  form->on_activate = [raw, h = activate->handler] { (raw->*h)(); };

  for (const ComponentDescription& d : description.components) {
    const PublishedField* field = FindField(d.name);
    if (field == nullptr) {
      error = "The form " + std::string(description.name) + " describes the component \"" +
              std::string(d.name) + "\", which TInstForm does not publish.";
      return nullptr;
    }
    if (d.kind == ComponentKind::kSpawnApplication) {
      auto* member = std::get_if<platform::SpawnApplication TInstForm::*>(&field->field);
      if (member == nullptr) {
        error = "The component \"" + std::string(d.name) + "\" is not a launcher in TInstForm.";
        return nullptr;
      }
      platform::SpawnApplication& run = raw->*(*member);
      run.NotifyWhenDone = description.do_run.notify_when_done;
      run.ShowState = platform::WindowState::kNormal;
      run.SpawnCommand = platform::ShellVerb::kOpen;
      run.TimeOut = description.do_run.time_out;
      continue;
    }
    platform::Control* parent = FindControl(*raw, d.parent);
    if (parent == nullptr) {
      error = "The component \"" + std::string(d.name) + "\" names the parent \"" +
              std::string(d.parent) + "\", which is not described before it.";
      return nullptr;
    }
    std::unique_ptr<platform::Control> control = CreateControl(d, parent);
    platform::Control* c = control.get();
    raw->Adopt(std::move(control));
    if (!StoreInField(*raw, field->field, c)) {
      error = "The component \"" + std::string(d.name) + "\" does not fit the type of its field.";
      return nullptr;
    }
    c->SetBounds(d.left, d.top, d.width, d.height);
    c->SetAnchors(d.anchors);
    c->SetCaption(std::string(d.caption));
    c->SetTabOrder(d.tab_order);
    c->SetVisible(d.visible);
    if (!d.on_click.empty()) {
      const PublishedHandler* h = FindHandler(d.on_click);
      if (h == nullptr) {
        error = "The component \"" + std::string(d.name) + "\" names the handler \"" +
                std::string(d.on_click) + "\", which TInstForm does not publish.";
        return nullptr;
      }
      c->on_click = [raw, handler = h->handler] { (raw->*handler)(); };
    }
  }
  for (const auto& f : kPublishedFields) {
    bool bound = std::visit(
        [&](auto member) -> bool {
          if constexpr (std::is_same_v<decltype(member), platform::SpawnApplication TInstForm::*>) {
            return true;
          } else {
            return raw->*member != nullptr;
          }
        },
        f.field);
    if (!bound) {
      error = "TInstForm publishes \"" + std::string(f.name) +
              "\", which the form description does not describe.";
      return nullptr;
    }
  }
  return form;
}

std::unique_ptr<TInstForm> CreateInstForm(std::string& error) {
  auto form = CreateFormFrom(InstFormDescription(), error);
  if (form == nullptr) return nullptr;
  InstForm = form.get();
  // Closing the window is a Cancel: a copy under way stops and nothing is started afterwards.
  form->on_close = [raw = form.get()] { raw->DoCancel(); };
  // The extraction's "Copying " line is the window's message text.
  diskset::SetStatusLineHook(
      [label = form->Label1](const std::string& text) { label->SetCaption(text); });
  return form;
}

namespace {

// The disk set is checked before anything else: DISK1.EXE first, so that a missing or
// damaged DISK1.EXE is named as such, then DISK2.BIN and DISK3.BIN. On a fault the error box
// has been shown and the application asked to end.
void CheckDiskSet() {
  const std::string disk1 = diskset::SourceDir + diskset::DiskSetFileName(1);
  if (!platform::Files().FileExists(disk1)) {
    platform::ErrorBox("File " + disk1 + " not found.");
    platform::App().TerminateAfterFault();
    return;
  }
  if (!diskset::LocateFirstEntry()) {
    platform::ErrorBox("File " + disk1 + " is invalid.");
    platform::App().TerminateAfterFault();
    return;
  }
  diskset::ValidateDiskSet();
}

}  // namespace

void TInstForm::Initialize() {
  // Lay out from the window's actual outer size.
  const int w = width();
  const int h = height();
  Panel1->SetWidth(w - 20);
  Panel1->SetHeight(h - 80);
  CheckListBox1->SetWidth(Panel1->width() - 20);
  BackBut->SetTop(h - 60);
  NextBut->SetTop(h - 60);
  CanBut->SetTop(h - 60);

  RadioButton1->Hide();
  RadioButton2->Hide();
  Label2->Hide();

  diskset::SourceDir = platform::NormalizeDir(
      SourceFolder.empty() ? platform::JustPathname(platform::Files().ProgramPath())
                           : SourceFolder);

  CheckDiskSet();
  if (platform::App().terminated()) return;

  DetectInstallation();
  RadioButton1->SetChecked(true);
  FillActionList();
  ShowStep();
}

bool ProbeDrive(char letter) {
  InstallDir = std::string(1, letter) + ":\\TABRIVAN";
  const bool accessible = platform::IsDirectory(InstallDir);
  InstallDir = platform::AddBackslash(InstallDir);
  return accessible && platform::Files().FileExists(InstallDir + "SCORE.OVR") &&
         platform::Files().FileExists(InstallDir + "QORM3.EXE");
}

bool DetectInstallation() {
  bool found = ProbeDrive('C');
  if (!found) found = ProbeDrive('D');
  if (!found) InstallDir.clear();
  FullMode = found;
  CurrentStep = FullMode ? kFirstStepWithInstallation : kFirstStepWithoutInstallation;
  return found;
}

}  // namespace wizard
