/*
 * Holds the InstForm window as constant data: a table of component descriptions and one
 * FormDescription joining them to the form's caption, size, activation handler, launcher settings
 * and font. InstFormDescription hands this description to CreateFormFrom, which binds it to
 * TInstForm. A parent must be listed before its children, since binding only finds parents already
 * created.
 */
#include "wizard/form_description.h"

#include "platform/widgets/ui.h"

namespace wizard {
namespace {

using platform::kAnchorBottom;
using platform::kAnchorLeft;
using platform::kAnchorRight;
using platform::kAnchorTop;

// The anchor mask for a control held to all four edges, as Panel1 is.
constexpr unsigned kAllSides = kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom;
// The mask most children of Panel1 use: held to the left and top edges.
constexpr unsigned kTopLeft = kAnchorLeft | kAnchorTop;

// In the order the form class declares them; children's places are within their parent.
constexpr ComponentDescription kComponents[] = {
    {"Panel1", ComponentKind::kPanel, "", 9, 9, 596, 361, kAllSides, "", true, 1, ""},
    {"CanBut", ComponentKind::kButton, "", 516, 385, 75, 25, kAnchorRight | kAnchorBottom,
     "&Cancel", true, 2, "DoCancel", kCancelButton},
    {"NextBut", ComponentKind::kButton, "", 420, 385, 75, 25, kAnchorRight | kAnchorBottom,
     "&Next >", true, 0, "GoNext", kDefaultButton},
    {"BackBut", ComponentKind::kButton, "", 48, 385, 75, 25, kAnchorLeft | kAnchorBottom, "< &Back",
     true, 3, "GoBack"},
    {"Label1", ComponentKind::kLabel, "Panel1", 16, 9, 5, 25, kTopLeft, "", true, 0, ""},
    {"CheckListBox1", ComponentKind::kCheckListBox, "Panel1", 1, 125, 580, 97,
     kTopLeft | kAnchorRight, "", false, 0, "CheckClick", kNoRole, 25},
    {"DoRun", ComponentKind::kSpawnApplication, "", 0, 0, 0, 0, 0, "", false, 0, ""},
    {"RadioButton1", ComponentKind::kRadioButton, "Panel1", 16, 136, 569, 17, kTopLeft, "", true, 1,
     ""},
    {"RadioButton2", ComponentKind::kRadioButton, "Panel1", 16, 180, 569, 17, kTopLeft, "", true, 2,
     ""},
    {"Label2", ComponentKind::kLabel, "Panel1", 35, 200, 59, 25, kTopLeft, "Label2", true, 0, ""},
};

// The fields follow FormDescription's order: the outer size is 622 by 451, and "Initialize" is the
// activation handler.
constexpr FormDescription kInstForm = {
    "InstForm",
    "Tabrivant Setup",
    622,
    451,
    "Initialize",
    kComponents,
    SpawnSettings{
        .notify_when_done = false, .show_normal = true, .spawn_open = true, .time_out = 0},
    "MS Sans Serif",
    12,
};

}  // namespace

// Returns a reference to a static constant, so every call yields the same object, valid for the
// whole program.
const FormDescription& InstFormDescription() { return kInstForm; }

}  // namespace wizard
