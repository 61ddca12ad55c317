/*
 * Turns the copy failure recorded for this run, if there is one, into the text of a single error
 * box, with the message chosen by the failure's result code.
 */
#include "wizard/copy_failure_report.h"

#include <string>

#include "diskset/copy.h"
#include "platform/widgets/ui.h"

namespace wizard {
namespace {

std::string FailureText(const diskset::CopyFailure& f) {
  switch (f.result) {
    case diskset::kCopyCannotCreate:
      return "Cannot create " + f.dest + ".";
    case diskset::kCopyWriteError:
      return "Cannot write " + f.dest + ".\rThe disk may be full or write-protected.";
    case diskset::kCopyNoDate:
      // A whole-file copy takes its source's date; an entry brings its own.
      if (f.date == 0) return "Cannot read the date of " + f.source + ".";
      return "The entry for " + f.dest + " has no valid date.";
    case diskset::kCopyReadError:
    // A missing source and any result code not listed share the read message, which names the
    // source rather than the destination.
    case diskset::kCopyNoSource:
    default:
      return "Cannot read " + f.source + ".";
  }
}

}  // namespace

bool ReportCopyFailure() {
  const auto& failure = diskset::LastCopyFailure();
  // When no failure was recorded, no box is shown and false is returned.
  if (!failure.has_value()) return false;
  platform::ErrorBox(FailureText(*failure));
  return true;
}

}  // namespace wizard
