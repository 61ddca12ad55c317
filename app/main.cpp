// Tabrivant Setup: the program's entry.
//
// Start-up order: the scoring configuration is loaded first, before the application object
// is initialised and before any window exists; then the application gets its title, the
// window InstForm is created and the message loop shows it. The window's first activation
// runs TInstForm::Initialize, which checks the disk set and shows the first screen.
#include <cstdio>
#include <string>

#include "config/scoring_config.h"
#include "platform/widgets/ui.h"
#include "wizard/dos_setup.h"

namespace {

constexpr char kApplicationTitle[] = "Tabrivant Setup";

// Shows a start-up failure on standard error and in an error box.
void ReportStartupFailure(const std::string& text) {
  std::fprintf(stderr, "tabrivant-setup: %s\n", text.c_str());
  platform::ErrorBox(text);
}

}  // namespace

int main() {
  const config::LoadResult loaded = config::LoadScoringConfig();
  if (!loaded.ok()) {
    platform::App().Initialize();
    ReportStartupFailure(config::LoadErrorText(loaded));
    return 1;
  }

  platform::App().Initialize();
  platform::App().SetTitle(kApplicationTitle);
  std::string error;
  std::unique_ptr<wizard::TInstForm> form = wizard::CreateInstForm(error);
  if (form == nullptr) {
    ReportStartupFailure(error);
    return 1;
  }
  platform::App().CreateForm(*form);
  platform::App().Run();
  return 0;
}
