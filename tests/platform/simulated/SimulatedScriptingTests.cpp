// The simulated scripting engine: which texts it recognises, what it answers
// for each described application, its faults, delays, holds and scenario.
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Sablekit/platform/simulated/SimulatedClock.h"
#include "Sablekit/platform/simulated/SimulatedDesktop.h"
#include "Sablekit/platform/simulated/SimulatedScripting.h"

namespace Sablekit {
namespace {

using Kind = SimulatedScripting::ScriptKind;

// Tests the simulated scripting engine by giving it exact script texts and checking which ones it
// recognises, what it answers, and what it records about each run. The helper texts below must
// match what recognise() accepts character for character. Any change in spacing, timeout or
// quoting makes a text unrecognised. The fixture shares one SimulatedClock and one FaultInjector
// with its engine, so clock advances and armed faults carry from one call to the next within a
// test. Delayed and held runs happen on other threads through std::async, and the tests require
// waitForWaitingScripts to return true before moving the clock or releasing scripts.
const std::string finderFolder =
    "with timeout of 1 seconds\n  tell application id \"com.apple.finder\"\n    if (count of windows) is 0 then "
    "return \"\"\n    return POSIX path of (target of front window as alias)\n  end tell\nend timeout";
// The window count query uses a 120-second timeout, while the folder query uses a 1-second one.
// The timeout number is part of the matched text.
const std::string finderCount =
    "with timeout of 120 seconds\n  tell application id \"com.apple.finder\"\n    return (count of windows) as "
    "integer\n  end tell\nend timeout";

// Builds the one-second mode query for a bundle ID. With no windows it answers "unknown", and that
// answer is what separates it from chromiumProbe, which answers "no-windows".
std::string chromiumMode(const std::string& bundleID) {
  return "with timeout of 1 seconds\n  tell application id \"" + bundleID +
         "\"\n    if (count of windows) is 0 then return \"unknown\"\n    return (mode of front window) as text\n  "
         "end tell\nend timeout";
}

// Same body as chromiumMode but with a 120-second timeout and a "no-windows" answer. Recognition
// tells the two apart by exactly these differences.
std::string chromiumProbe(const std::string& bundleID) {
  return "with timeout of 120 seconds\n  tell application id \"" + bundleID +
         "\"\n    if (count of windows) is 0 then return \"no-windows\"\n    return (mode of front window) as text\n  "
         "end tell\nend timeout";
}

// scripting is built from clock and faults, so it must stay declared after them. Members are
// initialised in declaration order.
class SimulatedScriptingTest : public ::testing::Test {
 protected:
  SimulatedClock clock;
  FaultInjector faults;
  SimulatedScripting scripting{clock, faults};
};

// recognise is static and returns a kind together with a bundle ID. The ID is present only for
// recognised texts and keeps the case it was written in.
TEST(SimulatedScriptingRecognition, KnowsTheFixedScriptsByExactText) {
  struct Case {
    const char* name;
    std::string source;
    Kind kind;
    std::optional<std::string> bundleID;
  };
  // In "other timeout", replace(16, 3, "12") turns "with timeout of 120" into "with timeout of
  // 12", because index 16 falls just after "with timeout of ". A bundle ID that is empty or
  // contains a quote is also refused.
  const std::vector<Case> cases{
      {"finder folder", finderFolder, Kind::finderFrontFolder, "com.apple.finder"},
      {"finder count", finderCount, Kind::finderWindowCount, "com.apple.finder"},
      {"mode query", chromiumMode("com.google.chrome"), Kind::chromiumWindowMode, "com.google.chrome"},
      {"probe keeps case", chromiumProbe("com.Brave.Browser"), Kind::chromiumProbe, "com.Brave.Browser"},
      {"trailing line feed", finderFolder + "\n", Kind::unrecognised, std::nullopt},
      {"other timeout", chromiumProbe("x").replace(16, 3, "12"), Kind::unrecognised, std::nullopt},
      {"empty bundle", chromiumMode(""), Kind::unrecognised, std::nullopt},
      {"quote in bundle", chromiumMode("a\" to quit"), Kind::unrecognised, std::nullopt},
      {"wrong no-windows answer", chromiumMode("b").replace(chromiumMode("b").find("unknown"), 7, "no-windows"),
       Kind::unrecognised, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [kind, bundleID] = SimulatedScripting::recognise(c.source);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(bundleID, c.bundleID);
  }
}

TEST_F(SimulatedScriptingTest, AnswersEachScriptFromTheApplication) {
  struct Case {
    const char* name;
    SimulatedScripting::Application application;
    std::string source;
    ScriptRunOutcome expected;
  };
  // An Application with only its bundle ID set answers "normal" for the mode and fails the folder
  // query with -1728. Later tests show it counts one window. Bundle IDs match without regard to
  // case. An errorNumber set on the application turns any script for it into that failure.
  const std::vector<Case> cases{
      {"incognito mode",
       {.bundleID = "com.google.chrome", .frontWindowMode = "incognito"},
       chromiumMode("com.google.chrome"),
       ScriptRunOutcome::success("incognito")},
      {"mode without windows",
       {.bundleID = "com.google.chrome", .windowCount = 0},
       chromiumMode("com.google.chrome"),
       ScriptRunOutcome::success("unknown")},
      {"probe without windows",
       {.bundleID = "com.google.chrome", .windowCount = 0},
       chromiumProbe("com.google.chrome"),
       ScriptRunOutcome::success("no-windows")},
      {"bundle matched without case",
       {.bundleID = "com.google.chrome"},
       chromiumProbe("Com.Google.Chrome"),
       ScriptRunOutcome::success("normal")},
      {"finder folder",
       {.bundleID = "com.apple.finder", .frontFolder = " /Users/me/ \n"},
       finderFolder,
       ScriptRunOutcome::success(" /Users/me/ \n")},
      {"finder without windows",
       {.bundleID = "com.apple.finder", .windowCount = 0},
       finderFolder,
       ScriptRunOutcome::success("")},
      {"finder window without folder",
       {.bundleID = "com.apple.finder"},
       finderFolder,
       ScriptRunOutcome::failure(-1728, "Can't get target of front window.")},
      {"finder count", {.bundleID = "com.apple.finder", .windowCount = 3}, finderCount, ScriptRunOutcome::success("3")},
      {"refused",
       {.bundleID = "com.apple.finder", .errorNumber = -1743, .errorMessage = "Not authorised."},
       finderCount,
       ScriptRunOutcome::failure(-1743, "Not authorised.")},
      {"no string value",
       {.bundleID = "com.apple.finder", .noStringResult = true},
       finderCount,
       ScriptRunOutcome::success(std::nullopt)},
      {"other application not running",
       {.bundleID = "com.apple.finder"},
       chromiumMode("com.google.chrome"),
       ScriptRunOutcome::failure(-600, "Application isn't running.")},
      {"unknown script",
       {.bundleID = "com.apple.finder"},
       "return 1",
       ScriptRunOutcome::failure(-2700, "The simulated scripting engine does not know this script.")},
  };
  // A fresh engine for each case keeps ranScripts down to that case's single run. The clock and
  // faults stay shared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedScripting fresh(clock, faults);
    fresh.setApplication(c.application);
    EXPECT_EQ(fresh.run(c.source), c.expected);
    ASSERT_EQ(fresh.ranScripts().size(), 1U);
    EXPECT_EQ(fresh.ranScripts()[0].source, c.source);
    EXPECT_EQ(fresh.ranScripts()[0].outcome, c.expected);
  }
}

// Setting an application whose ID differs only in case replaces the earlier one rather than adding
// a second. Removal matches without case too, after which the query fails with -600 (not running).
TEST_F(SimulatedScriptingTest, ReplacingAndRemovingApplications) {
  scripting.setApplication({.bundleID = "com.google.chrome"});
  scripting.setApplication({.bundleID = "COM.GOOGLE.CHROME", .frontWindowMode = "incognito"});
  EXPECT_EQ(scripting.run(chromiumMode("com.google.chrome")).result, "incognito");
  scripting.removeApplication("com.google.Chrome");
  EXPECT_EQ(scripting.run(chromiumMode("com.google.chrome")).errorNumber, -600);
}

// Arming a fault with a count of 1 affects only the next call, as the immediate success afterwards
// shows. A compile fault gives notCreated. A run fault gives failed with no error number. An empty
// fault gives success with no string. refuseCompile() with no argument refuses until
// refuseCompile(false) is called.
TEST_F(SimulatedScriptingTest, CompileRefusalAndFaults) {
  scripting.setApplication({.bundleID = "com.apple.finder"});

  faults.arm("scripting.compile", FaultKind::fail, 1);
  EXPECT_EQ(scripting.run(finderCount).kind, ScriptRunOutcome::Kind::notCreated);
  EXPECT_EQ(scripting.run(finderCount), ScriptRunOutcome::success("1"));

  faults.arm("scripting.run", FaultKind::fail, 1);
  const ScriptRunOutcome failed = scripting.run(finderCount);
  EXPECT_EQ(failed.kind, ScriptRunOutcome::Kind::failed);
  EXPECT_EQ(failed.errorNumber, std::nullopt);

  faults.arm("scripting.run", FaultKind::empty, 1);
  EXPECT_EQ(scripting.run(finderCount), ScriptRunOutcome::success(std::nullopt));

  scripting.refuseCompile();
  EXPECT_EQ(scripting.run(finderCount).kind, ScriptRunOutcome::Kind::notCreated);
  scripting.refuseCompile(false);
  EXPECT_EQ(scripting.run(finderCount), ScriptRunOutcome::success("1"));
}

// The run waits on another thread. waitForWaitingScripts(1) makes sure it is already waiting
// before the clock moves. At 29 of 30 seconds the future is not ready, and the final second
// completes it with the window count.
TEST_F(SimulatedScriptingTest, DelayedScriptEndsWhenTheClockReachesItsDelay) {
  scripting.setApplication({.bundleID = "com.apple.finder", .windowCount = 2, .delaySeconds = 30.0});
  auto pending = std::async(std::launch::async, [&] { return scripting.run(finderCount); });
  ASSERT_TRUE(scripting.waitForWaitingScripts(1));
  clock.advance(29.0);
  EXPECT_NE(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  clock.advance(1.0);
  EXPECT_EQ(pending.get(), ScriptRunOutcome::success("2"));
}

// A 5-second delay is longer than the query's own 1-second timeout. So advancing by 1.0 already
// ends the run with timedOut instead of an answer.
TEST_F(SimulatedScriptingTest, DelayBeyondTheScriptsOwnTimeoutFailsAtTheTimeout) {
  scripting.setApplication({.bundleID = "com.google.chrome", .delaySeconds = 5.0});
  auto pending = std::async(std::launch::async, [&] { return scripting.run(chromiumMode("com.google.chrome")); });
  ASSERT_TRUE(scripting.waitForWaitingScripts(1));
  clock.advance(1.0);
  const ScriptRunOutcome outcome = pending.get();
  EXPECT_EQ(outcome.kind, ScriptRunOutcome::Kind::failed);
  EXPECT_EQ(outcome.errorNumber, ScriptErrorNumber::timedOut);
}

TEST_F(SimulatedScriptingTest, ADrivenClockIsMovedByTheScriptThatTakesTime) {
  scripting.advanceClockWhileWaiting(clock);
  const struct {
    const char* name;
    double delay;
    ScriptRunOutcome expected;
    double clockAfter;  // the delay, or the script's own timeout
    bool raceTimerFired;
  } cases[] = {
      {"slow but in time", 0.5, ScriptRunOutcome::success("normal"), 0.5, false},
      {"past its timeout", 5.0, ScriptRunOutcome::failure(ScriptErrorNumber::timedOut, "AppleEvent timed out."), 1.0,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double start = clock.monotonicNow();
    scripting.setApplication({.bundleID = "com.google.chrome", .delaySeconds = c.delay});
    // A caller racing the script against a timer of the script's length.
    bool raceTimerFired = false;
    // The timer is scheduled relative to each case's start. It is cancelled afterwards so an
    // unfired timer cannot fire during the next case.
    TimerHandle race = clock.scheduleAfter(1.0, [&] { raceTimerFired = true; });
    // On this very thread: nothing else would ever advance the clock.
    EXPECT_EQ(scripting.run(chromiumMode("com.google.chrome")), c.expected);
    EXPECT_DOUBLE_EQ(clock.monotonicNow() - start, c.clockAfter);
    EXPECT_EQ(raceTimerFired, c.raceTimerFired);
    race.cancel();
  }
}

// While scripts are held, both runs wait and nothing appears in ranScripts. After releaseScripts
// both runs finish with the usual one-window answer and both are recorded.
TEST_F(SimulatedScriptingTest, HeldScriptsWaitForTheirRelease) {
  scripting.setApplication({.bundleID = "com.apple.finder"});
  scripting.holdScripts();
  auto first = std::async(std::launch::async, [&] { return scripting.run(finderCount); });
  auto second = std::async(std::launch::async, [&] { return scripting.run(finderCount); });
  ASSERT_TRUE(scripting.waitForWaitingScripts(2));
  EXPECT_TRUE(scripting.ranScripts().empty());
  scripting.releaseScripts();
  EXPECT_EQ(first.get(), ScriptRunOutcome::success("1"));
  EXPECT_EQ(second.get(), ScriptRunOutcome::success("1"));
  EXPECT_EQ(scripting.ranScripts().size(), 2U);
}

// A scenario fills the engine with applications using the same fields that setApplication takes. A
// delaySeconds of 0 is accepted, and an errorNumber with an errorMessage becomes that failure for
// any script sent to the application.
TEST_F(SimulatedScriptingTest, ScenarioDescribesApplications) {
  scripting.loadScenario(nlohmann::json::parse(R"({
    "refuseCompile": false,
    "applications": [
      {"bundleID": "com.apple.finder", "windowCount": 2, "frontFolder": "/Users/me/"},
      {"bundleID": "com.google.chrome", "frontWindowMode": "incognito"},
      {"bundleID": "com.microsoft.edgemac", "errorNumber": -609, "errorMessage": "gone", "delaySeconds": 0},
      {"bundleID": "com.brave.browser", "noStringResult": true}
    ]})"));
  EXPECT_EQ(scripting.run(finderFolder), ScriptRunOutcome::success("/Users/me/"));
  EXPECT_EQ(scripting.run(finderCount), ScriptRunOutcome::success("2"));
  EXPECT_EQ(scripting.run(chromiumMode("com.google.chrome")), ScriptRunOutcome::success("incognito"));
  EXPECT_EQ(scripting.run(chromiumProbe("com.microsoft.edgemac")), ScriptRunOutcome::failure(-609, "gone"));
  EXPECT_EQ(scripting.run(chromiumProbe("com.brave.browser")), ScriptRunOutcome::success(std::nullopt));
}

// Each bad section throws a ScenarioError whose message contains the offending path followed by a
// colon. Array entries are indexed from zero, as in "scripting.applications[1].mode". Unknown
// keys, wrong types, negative or out-of-range numbers, and a non-object top level are all refused.
TEST_F(SimulatedScriptingTest, ScenarioFaultsNameTheirPathAndChangeNothing) {
  struct Case {
    const char* section;
    const char* path;
  };
  const std::vector<Case> cases{
      {R"({"apps": []})", "scripting.apps"},
      {R"({"applications": {}})", "scripting.applications"},
      {R"({"applications": [{"windowCount": 1}]})", "scripting.applications[0].bundleID"},
      {R"({"applications": [{"bundleID": "a"}, {"bundleID": "b", "mode": "x"}]})", "scripting.applications[1].mode"},
      {R"({"applications": [{"bundleID": "a", "errorNumber": 4294967296}]})", "scripting.applications[0].errorNumber"},
      {R"({"applications": [{"bundleID": "a", "delaySeconds": -1}]})", "scripting.applications[0].delaySeconds"},
      {R"({"applications": [{"bundleID": "a", "windowCount": -1}]})", "scripting.applications[0].windowCount"},
      {R"({"applications": [{"bundleID": "com.apple.finder"}], "refuseCompile": 1})", "scripting.refuseCompile"},
      {R"([])", "scripting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    try {
      scripting.loadScenario(nlohmann::json::parse(c.section));
      ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& error) {
      EXPECT_NE(std::string(error.what()).find(std::string(c.path) + ":"), std::string::npos) << error.what();
    }
  }
  // Even the case that lists the Finder before its bad refuseCompile leaves no Finder behind, so a
  // refused scenario adds no applications.
  EXPECT_EQ(scripting.run(finderCount).errorNumber, -600);
}

}  // namespace
}  // namespace Sablekit
