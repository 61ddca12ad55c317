// The Qt 6 widget backend's test-facing side: the Qt widget behind a control, and the font the
// backend chose. Only the Qt backend and its tests include this header.
#pragma once

class QFont;
class QWidget;

namespace platform {
class Control;

namespace qt {

// The Qt widget that shows `control`, or nullptr while the control has no peer (before the
// main form is realized by Application::Run or Control::Realize).
QWidget* WidgetOf(const Control& control);

// The one font of every control and message box: the nearest sans-serif at the largest pixel
// size that keeps to the designed text metrics (see ui_qt.cpp).
QFont FormFont();

}  // namespace qt
}  // namespace platform
