// What the agents share: libraries loaded into tabrivant-setup with LD_PRELOAD that watch its
// window from its own event loop (screenshot_agent.cpp, setup_process_agent.cpp).
//
// An agent that links this file takes itself out of LD_PRELOAD as it loads, whatever else it
// does, so the programs the setup starts (or a sanitizer's symbolizer) run without it.
#pragma once

class QMessageBox;
class QWidget;

namespace app::agent {

// The program's main window while it shows a screen: a shown top-level window, not a box,
// with a label that has text. nullptr while there is none.
QWidget* WindowWithScreen();

// Answers `box` as a user pressing Enter would: with its default button, or by closing it when
// it has none.
void Answer(QMessageBox* box);

// Calls `poll` every `milliseconds` from the application's event loop, for as long as the
// application lives. Call it once the application exists (from a Q_COREAPP_STARTUP_FUNCTION).
void PollEvery(int milliseconds, void (*poll)());

}  // namespace app::agent
