// The built Keyloft on a private Xvfb, typed on through XTEST: chords become
// event lines in both modes, exclusive mode keeps the completing Super key
// from the focused application, and a second host on the same display and
// lock directory stands by.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/platform/x11/keyboard/FocusedKeyWindow.h"
#include "tests/platform/x11/keyboard/XTestKeyboard.h"
#include "tests/support/RunningChild.h"
#include "tests/support/XvfbDisplay.h"

namespace Sablekit {
namespace {

using Testing::FocusedKeyWindow;
using Testing::RunningChild;
using Testing::XTestKeyboard;
using Testing::XvfbDisplay;
using K = XTestKeyboard;

// One key event, identified by keysym, pressed when `press` is true and released otherwise. type()
// replays a list of them in order.
struct KeyStep {
  std::uint32_t keysym;
  bool press;
};

// Left Super down, right Super down, then both released in reverse order. With
// --command-command=primary this chord yields a "primary" line. The chord tests also type it after
// a case that must yield nothing.
const std::vector<KeyStep> plainChord = {{K::superL, true}, {K::superR, true}, {K::superR, false}, {K::superL, false}};

// The parameter selects exclusive mode. When it is true, every host started gets --exclusive. The
// suite runs once as "listening" and once as "exclusive".
class KeyloftOnX11 : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body. lockDirectory_ stays empty, so TearDown has nothing
    // to remove.
    if (!XvfbDisplay::installed()) {
      GTEST_SKIP() << "Xvfb is not installed";
    }
    // mkdtemp replaces the XXXXXX in place, so it needs a writable array and not a string literal.
    // Each test gets a fresh directory, so hosts of different tests never share a lock.
    char lockDirectory[] = "/tmp/keyloft-x11-XXXXXX";
    ASSERT_NE(::mkdtemp(lockDirectory), nullptr);
    lockDirectory_ = lockDirectory;
    // The display is created first because the keyboard is opened on that display's name.
    display_ = std::make_unique<XvfbDisplay>();
    keys_ = std::make_unique<XTestKeyboard>(display_->name());
  }
  void TearDown() override {
    if (!lockDirectory_.empty()) {
      std::filesystem::remove_all(lockDirectory_);
    }
  }

  bool exclusive() const { return GetParam(); }

  // A host on the test display whose lock file lives in the test's directory;
  // with `inputClosed` it starts without standard input.
  std::unique_ptr<RunningChild> startHost(std::vector<std::string> arguments, bool inputClosed = false) const {
    // arguments is a copy taken by value, so appending the flag leaves the caller's list
    // unchanged.
    if (exclusive()) {
      arguments.push_back("--exclusive");
    }
    // DISPLAY points the host at the private Xvfb and TMPDIR at the test's own directory.
    // XDG_RUNTIME_DIR is replaced with an empty value rather than inherited. Standard error is
    // inherited, and the test keeps reading the output.
    return std::make_unique<RunningChild>(
        KEYLOFT_PATH, arguments,
        std::map<std::string, std::string>{
            {"DISPLAY", display_->name()}, {"TMPDIR", lockDirectory_}, {"XDG_RUNTIME_DIR", ""}},
        std::nullopt, /*outputReaderGone=*/false, inputClosed);
  }

  // When readLine() gives nothing (end of output or a 30 s timeout), this returns a null JSON
  // value, so the comparisons fail instead of throwing. A line that is not JSON makes parse()
  // throw.
  static nlohmann::json readEvent(RunningChild& host) {
    const std::optional<std::string> line = host.readLine();
    return line ? nlohmann::json::parse(*line) : nlohmann::json();
  }

  // The steps are sent back to back, with no pause between them.
  void type(const std::vector<KeyStep>& steps) {
    for (const KeyStep& step : steps) {
      step.press ? keys_->press(step.keysym) : keys_->release(step.keysym);
    }
  }

  std::string lockDirectory_;
  std::unique_ptr<XvfbDisplay> display_;
  std::unique_ptr<XTestKeyboard> keys_;
};

TEST_P(KeyloftOnX11, ChordsBecomeEventLines) {
  struct Case {
    const char* name;
    std::vector<KeyStep> steps;
    std::optional<std::string> event;  // absent: no line (the plain chord after it proves it)
  };
  const std::vector<Case> cases = {
      {"both Super keys", plainChord, "primary"},
      {"right Super first", {{K::superR, true}, {K::superL, true}, {K::superL, false}, {K::superR, false}}, "primary"},
      {"Shift held first",
       {{K::shiftL, true},
        {K::superL, true},
        {K::superR, true},
        {K::superR, false},
        {K::superL, false},
        {K::shiftL, false}},
       "search"},
      {"Shift pressed after the chord",
       {{K::superL, true},
        {K::superR, true},
        {K::shiftR, true},
        {K::shiftR, false},
        {K::superR, false},
        {K::superL, false}},
       "primary"},
      {"Alt held",
       {{K::altL, true},
        {K::superL, true},
        {K::superR, true},
        {K::superR, false},
        {K::superL, false},
        {K::altL, false}},
       std::nullopt},
      {"Control pressed in between",
       {{K::superL, true},
        {K::controlR, true},
        {K::superR, true},
        {K::superR, false},
        {K::controlR, false},
        {K::superL, false}},
       std::nullopt},
  };
  // Two commands are configured: the plain chord gives "primary", and the chord with Shift held
  // before it gives "search".
  const auto host = startHost({"--command-command=primary", "--command-command-shift=search"});
  // The health line comes first. The test waits until it reports an installed monitor before
  // typing anything.
  const nlohmann::json health = readEvent(*host);
  ASSERT_EQ(health.value("event", ""), "health");
  ASSERT_EQ(health.value("monitorInstalled", false), true) << health;
  for (const Case& scenario : cases) {
    SCOPED_TRACE(scenario.name);
    type(scenario.steps);
    // For a case that must yield no line, the plain chord follows it. The next line must then be
    // "primary"; had the case written a line, that line would be read first and the comparison
    // would fail.
    if (!scenario.event) {
      type(plainChord);
    }
    EXPECT_EQ(readEvent(*host), nlohmann::json({{"event", scenario.event.value_or("primary")}}));
  }
  // Closing the host's input ends it, and it is expected to exit with code 0.
  host->closeInput();
  EXPECT_EQ(host->waitForExit(), 0);
}

TEST_P(KeyloftOnX11, TheFocusedApplicationLosesOnlyWhatExclusiveModeSwallows) {
  // The window is created before the host starts, and the typed keys are read back from it
  // afterwards.
  FocusedKeyWindow application(display_->name());
  const auto host = startHost({"--command-command=primary"});
  ASSERT_EQ(readEvent(*host).value("monitorInstalled", false), true);
  type(plainChord);
  // The letter A typed after the chord marks the end. The loop below reads the window's events
  // until A is released.
  type({{K::letterA, true}, {K::letterA, false}});
  EXPECT_EQ(readEvent(*host), nlohmann::json({{"event", "primary"}}));

  // The window reports keycodes, so the expected events are built from the keycodes that map to
  // these keysyms.
  const std::uint8_t superL = keys_->keycodeOf(K::superL);
  const std::uint8_t superR = keys_->keycodeOf(K::superR);
  const std::uint8_t letterA = keys_->keycodeOf(K::letterA);
  std::vector<FocusedKeyWindow::KeyEvent> received;
  // Events are collected until the release of A. If the events run out first, the test fails.
  while (received.empty() || received.back() != FocusedKeyWindow::KeyEvent{false, letterA}) {
    const auto event = application.nextKeyEvent();
    ASSERT_TRUE(event) << "the application never got the letter";
    received.push_back(*event);
  }
  using E = FocusedKeyWindow::KeyEvent;
  // In exclusive mode the application gets left Super's press and release, but not right Super's,
  // the key that completes the chord. In listening mode all six events arrive.
  const std::vector<E> expected =
      exclusive() ? std::vector<E>{{true, superL}, {false, superL}, {true, letterA}, {false, letterA}}
                  : std::vector<E>{{true, superL},  {true, superR},  {false, superR},
                                   {false, superL}, {true, letterA}, {false, letterA}};
  EXPECT_EQ(received, expected);
}

TEST_P(KeyloftOnX11, ASecondHostOnTheSameDisplayAndDirectoryStandsBy) {
  const auto owner = startHost({"--command-command=primary"});
  // Waiting for the owner's monitor first makes sure it holds the lease before the second host
  // starts.
  ASSERT_EQ(readEvent(*owner).value("monitorInstalled", false), true);
  const auto second = startHost({"--command-command=primary"});
  const nlohmann::json health = readEvent(*second);
  EXPECT_EQ(health.value("event", ""), "health");
  // The default is true, so a health line without this field fails too.
  EXPECT_EQ(health.value("monitorInstalled", true), false);
  EXPECT_EQ(health.value("reason", ""), "ownerUnavailable");
  // The owner still has the shortcut, and the second host ends with its pipe.
  type(plainChord);
  // Only the owner is read for the chord's event line.
  EXPECT_EQ(readEvent(*owner), nlohmann::json({{"event", "primary"}}));
  second->closeInput();
  EXPECT_EQ(second->waitForExit(), 0);
}

TEST_P(KeyloftOnX11, StartedWithStandardInputClosedEndsAtOnceAndLeavesTheLeaseFree) {
  // The X connection must not be handed descriptor 0 and pass for the parent.
  const auto orphan = startHost({"--command-command=primary"}, /*inputClosed=*/true);
  // The host must exit with code 0 on its own, without closeInput(). Had it hung, waitForExit()
  // would kill it after 30 s and return 137.
  EXPECT_EQ(orphan->waitForExit(), 0);
  // A new host that gets its monitor installed shows that the exited host released the lease.
  const auto next = startHost({"--command-command=primary"});
  EXPECT_EQ(readEvent(*next).value("monitorInstalled", false), true) << "the lease is free";
  next->closeInput();
  EXPECT_EQ(next->waitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothModes,
                         KeyloftOnX11,
                         ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                           // These names are used as the test name suffixes /listening and
                           // /exclusive.
                           return mode.param ? "exclusive" : "listening";
                         });

}  // namespace
}  // namespace Sablekit
