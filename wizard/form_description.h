// The window InstForm held as data: its properties, every control with its kind, parent,
// place, size, anchors, caption, initial settings and tab order, and the names of the handlers
// its events are bound to. CreateInstForm (inst_form.cpp) builds the window from it and binds
// the names to TInstForm's published fields and handlers.
#pragma once

#include <span>
#include <string_view>

namespace wizard {

enum class ComponentKind {
  kPanel,
  kLabel,
  kButton,
  kRadioButton,
  kCheckListBox,
  kSpawnApplication
};

// Settings a control may carry besides place and caption.
enum ButtonRole : unsigned { kNoRole = 0, kDefaultButton = 1, kCancelButton = 2 };

struct ComponentDescription {
  std::string_view name;
  ComponentKind kind;
  std::string_view parent;  // "" for the form itself
  int left, top, width, height;
  unsigned anchors;
  std::string_view caption;
  bool visible;
  int tab_order;
  std::string_view on_click;  // handler name, "" for none
  unsigned button_role = kNoRole;
  int item_height = 0;  // check list box only
};

// A launcher component's stored settings.
struct SpawnSettings {
  bool notify_when_done;
  bool show_normal;
  bool spawn_open;
  int time_out;
};

struct FormDescription {
  std::string_view name;
  std::string_view caption;
  int outer_width, outer_height;
  std::string_view on_activate;  // handler name
  std::span<const ComponentDescription> components;
  SpawnSettings do_run;
  // The font of every control as designed (at 120 dpi): a face name and a size in points.
  std::string_view font_name = "";
  int font_points = 0;
};

const FormDescription& InstFormDescription();

}  // namespace wizard
