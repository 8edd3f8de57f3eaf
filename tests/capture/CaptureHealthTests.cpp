// The two automation flags of the health report, seen true: Finder's refusal
// remembered until a reset, and a browser probe that still holds the
// coordinator after its capture has given up waiting for it.
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Sablekit/capture/CaptureHostServices.h"
#include "Sablekit/platform/simulated/SimulatedDesktop.h"
#include "Sablekit/protocol/CaptureHostError.h"

namespace Sablekit {
namespace {

// One display, `bundleID` (process 650) focused in a window with a web page.
std::string focusedApplicationScenario(const std::string& bundleID) {
  return R"({
    "process": {"parentProcessID": 300},
    "displays": [{"displayID": 1, "frame": {"x": 0, "y": 0, "width": 400, "height": 300}}],
    "windows": [{"windowNumber": 21, "ownerPID": 650, "title": "Clinic booking",
                 "bounds": {"x": 20, "y": 20, "width": 300, "height": 200}}],
    "applications": [{"processID": 650, "bundleID": ")" +
         bundleID + R"(", "localizedName": "Focused", "shortVersionString": "126.0"}],
    "frontmostProcessID": 650,
    "accessibility": {"applications": [{"processID": 650, "id": "app",
      "attributes": {"AXRole": "AXApplication", "AXFocusedWindow": {"element": "app.window"}},
      "children": [{"id": "app.window", "attributes": {"AXRole": "AXWindow", "AXTitle": "Clinic booking"},
        "children": [{"attributes": {"AXRole": "AXWebArea", "AXTitle": "Clinic booking"}}]}]}]}
  })";
}

// Only what the capture learns on the way matters here, not its answer.
void probeIgnoringRefusals(CaptureProbeService& capture, const CaptureProbeParameters& parameters) {
  try {
    (void)capture.probe(parameters);
  } catch (const CaptureHostError&) {
  }
}

TEST(CaptureHealth, FinderRefusalIsReportedUntilTheAutomationReset) {
  const auto desktop = SimulatedDesktop::fromScenario(focusedApplicationScenario("com.apple.finder"));
  desktop->simulatedScripting().setApplication(
      {.bundleID = "com.apple.finder", .errorNumber = -1743, .errorMessage = "Not authorised to send Apple events."});
  CaptureHostServices services(*desktop);
  CaptureProbeService& capture = services.captureProbeService();
  ASSERT_FALSE(capture.health().finderAutomationUnavailable);

  CaptureProbeParameters parameters;
  parameters.allowFinderAutomation = true;
  probeIgnoringRefusals(capture, parameters);
  EXPECT_TRUE(capture.health().finderAutomationUnavailable) << "the refusal is remembered";
  EXPECT_FALSE(capture.health().browserAutomationProbeBusy);

  capture.resetAutomationState();
  EXPECT_FALSE(capture.health().finderAutomationUnavailable);
}

TEST(CaptureHealth, ABrowserProbeStillRunningAfterItsDeadlineIsReportedBusy) {
  const auto desktop = SimulatedDesktop::fromScenario(focusedApplicationScenario("com.google.chrome"));
  SimulatedScripting& scripting = desktop->simulatedScripting();
  scripting.setApplication({.bundleID = "com.google.chrome"});
  scripting.holdScripts();
  CaptureHostServices services(*desktop);
  CaptureProbeService& capture = services.captureProbeService();
  ASSERT_FALSE(capture.health().browserAutomationProbeBusy);

  CaptureProbeParameters parameters;
  parameters.allowBrowserAutomation = true;
  auto probed = std::async(std::launch::async, [&] { probeIgnoringRefusals(capture, parameters); });
  ASSERT_TRUE(scripting.waitForWaitingScripts(1)) << "the window-mode query is running";
  desktop->simulatedClock().advance(1.0);  // the capture stops waiting for it
  probed.get();
  EXPECT_TRUE(capture.health().browserAutomationProbeBusy);
  EXPECT_FALSE(capture.health().finderAutomationUnavailable);
  scripting.releaseScripts();
}

}  // namespace
}  // namespace Sablekit
