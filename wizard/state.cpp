/*
 * Puts the wizard's globals back to their first values and passes event lines to EventHook when
 * one is set.
 */
#include "diskset/state.h"

#include "wizard/dos_setup.h"

namespace wizard {

void ResetWizardState() {
  CurrentStep = kStepOverview;
  FullMode = false;
  InstallDir.clear();
  DiskDone = {};
  SetFloppyImageFolder("");
  SourceFolder.clear();
  diskset::ResetState();
}

void TellEvent(const std::string& line) {
  if (EventHook) EventHook(line);
}

}  // namespace wizard
