// Every test of the test binary starts from a freshly reset headless widget layer, so a test
// that leaves a terminate request, a hook or a script behind cannot leak it into the next one.
#include <gtest/gtest.h>

#include "platform/widgets/ui_headless.h"

namespace platform {
namespace {

class ResetUiBeforeEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { headless::Reset(); }
};

const bool kResetInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetUiBeforeEachTest);
  return true;
}();

}  // namespace
}  // namespace platform
