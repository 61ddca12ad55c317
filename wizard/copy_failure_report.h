// The one error box for a copy that failed while the wizard wrote files.
#pragma once

namespace wizard {

// When a copy of this run failed for a cause other than the user's Cancel, shows one error
// box naming the file and the cause, and returns true. Shows nothing and returns false
// otherwise. Only the first failure of a run is recorded, and the program ends after it.
bool ReportCopyFailure();

}  // namespace wizard
