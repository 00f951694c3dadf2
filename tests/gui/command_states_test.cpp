// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's commands as the core switches them: the enabling states
// over AllDisable and AllEnable, the keys that act only on a shown and enabled
// picture, the refused close, the Stop command and the keep-alive timer.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <string>

#include "cycle/command_enabling.h"
#include "gui/window_rig.h"
#include "link/keep_alive.h"

namespace isp::test {
namespace {

// Reads the widget's own hidden flag. isVisible() would also be false for a child of a window that
// has not been shown, and most tests here never show theirs.
bool Shown(const QWidget* widget) { return !widget->isHidden(); }

// --- Enabling states ---------------------------------------------------------

struct StatesCase {
  // Becomes the suffix of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores.
  std::string name;
  bool severalPrograms;
  uint16_t deviceType;
  std::optional<bool> disableWithStop;  // empty: AllEnable only
  // Pictures and enabled states of Program, Stop, Info.
  const char* program;
  bool programEnabled;
  const char* stop;
  bool stopEnabled;
  const char* info;
  bool infoEnabled;
  bool infoShown;
  bool manualShown;
  bool doNotScanShown;
  bool input;
};

class EnablingStates : public ::testing::TestWithParam<StatesCase> {};

// Starts from AllEnable in each row and then applies AllDisable if the row asks for it, so the
// cycle rows check the change from the idle state rather than a fresh window.
TEST_P(EnablingStates, FollowTheCommandTable) {
  const StatesCase& c = GetParam();
  WindowRig rig;
  rig.ctx.packageSet.SeveralPrograms = c.severalPrograms;
  rig.ctx.state.DeviceType = c.deviceType;
  AllEnable(rig.tool, false);
  // The condition asks whether the optional holds a value, not what the value is: InteractiveCycle
  // holds false and still runs AllDisable.
  if (c.disableWithStop) AllDisable(rig.tool, *c.disableWithStop);

  const TispFORM& form = rig.form;
  // Open is expected hidden and disabled in every row, so it has no column in the table.
  EXPECT_FALSE(Shown(form.Iopen));
  EXPECT_FALSE(form.Iopen->isEnabled());
  EXPECT_EQ(form.Iprogram->PictureName(), c.program);
  EXPECT_EQ(form.Iprogram->isEnabled(), c.programEnabled);
  EXPECT_EQ(form.Istop->PictureName(), c.stop);
  EXPECT_EQ(form.Istop->isEnabled(), c.stopEnabled);
  EXPECT_EQ(form.Iinfo->PictureName(), c.info);
  EXPECT_EQ(form.Iinfo->isEnabled(), c.infoEnabled);
  EXPECT_EQ(Shown(form.Iinfo), c.infoShown);
  EXPECT_EQ(Shown(form.CBman), c.manualShown);
  EXPECT_EQ(Shown(form.CBdonotscan), c.doNotScanShown);
  EXPECT_EQ(form.InputEnabled(), c.input);
}

// The idle rows each change one input: several programs bring up Info, and device type 100 hides
// the do-not-scan box. In the interactive cycle Stop is the one active picture and input stays on;
// in the automatic cycle Stop and the input are off as well. Info stays shown during a cycle but
// turns inactive.
INSTANTIATE_TEST_SUITE_P(
    Table, EnablingStates,
    ::testing::Values(
        StatesCase{"IdleOnePackage", false, 53, std::nullopt, "IA_PROG", true, "II_STOP", false,
                   "IA_INFO", true, false, false, true, true},
        StatesCase{"IdleSeveralPrograms", true, 53, std::nullopt, "IA_PROG", true, "II_STOP", false,
                   "IA_INFO", true, true, true, true, true},
        StatesCase{"IdleUsbDevice", false, 100, std::nullopt, "IA_PROG", true, "II_STOP", false,
                   "IA_INFO", true, false, false, false, true},
        StatesCase{"InteractiveCycle", true, 53, false, "II_PROG", false, "IA_STOP", true, "II_INFO",
                   false, true, false, false, true},
        StatesCase{"AutomaticCycle", true, 53, true, "II_PROG", false, "II_STOP", false, "II_INFO",
                   false, true, false, false, false}),
    [](const auto& info) { return info.param.name; });

// The lock has two visible signs, the form's own input flag and the mouse-transparent central
// widget, which lets clicks pass by it and its children. Both must be undone by AllEnable, or the
// window would look enabled and still ignore the mouse.
TEST(EnablingStatesAfterLock, AllEnableGivesTheInputBack) {
  WindowRig rig;
  AllDisable(rig.tool, true);
  ASSERT_FALSE(rig.form.InputEnabled());
  EXPECT_TRUE(rig.form.centralWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
  AllEnable(rig.tool, false);
  EXPECT_TRUE(rig.form.InputEnabled());
  EXPECT_TRUE(rig.form.Iprogram->isEnabled());
  EXPECT_FALSE(rig.form.centralWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(EnablingStatesPortPanel, ForgottenPortClearsTheStatusBar) {
  struct Case {
    int32_t exitCode;
    bool userStop;
    const char* panel;
    const char* port;
  };
  // The port is forgotten for either of two reasons, the exit code or the operator's stop. The
  // third row shows that the stop is enough by itself. A cleared panel reads as one blank, and a
  // filled one carries a leading blank that the port name lacks.
  const Case cases[] = {
      {kExitNoIsp, false, " ", ""},       // the next Program asks for the port
      {kExitUpdated, false, " COM1", "COM1"},  // the device was reached: the port stays
      {kExitSame, true, " ", ""},          // stopped by the operator
  };
  for (const Case& c : cases) {
    WindowRig rig;
    rig.controls.SetPortPanel(" COM1");
    rig.ctx.state.ExitCode = c.exitCode;
    rig.ctx.state.UserStop = c.userStop;
    AllEnable(rig.tool, false);
    EXPECT_EQ(rig.form.StatusPanel1->text().toStdString(), c.panel) << c.exitCode;
    EXPECT_EQ(rig.link.SelectedPort(), c.port) << c.exitCode;
  }
}

// --- Keys ------------------------------------------------------------------------

enum class State { Idle, Interactive, Automatic };

// Goes through AllEnable first, so a cycle state is always entered from idle. AllDisable with
// false keeps Stop usable; with true it takes Stop and the input away too.
void Enter(WindowRig& rig, State state) {
  AllEnable(rig.tool, false);
  if (state == State::Interactive) AllDisable(rig.tool, false);
  if (state == State::Automatic) AllDisable(rig.tool, true);
}

struct KeyCase {
  std::string name;
  State state;
  bool infoShown;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  // A pointer to member, because the table is built before any window exists; each test applies it
  // to its own rig's form.
  TEKImage* TispFORM::*button;
  bool acts;
};

class CommandKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CommandKeys, ActOnlyOnShownAndEnabledPictures) {
  const KeyCase& c = GetParam();
  WindowRig rig;
  Enter(rig, c.state);
  // Has to follow Enter, since AllEnable decides the visibility of Info from the package set and
  // could undo an earlier setting.
  rig.form.Iinfo->setVisible(c.infoShown);
  rig.form.AttachTool(nullptr);  // count the clicks; run no command
  QSignalSpy clicks(rig.form.*c.button, &TEKImage::clicked);

  QTest::keyClick(&rig.form, c.key, c.modifiers);
  EXPECT_EQ(clicks.count(), c.acts ? 1 : 0);

  // The window sees the keys before a focused check box does.
  rig.form.CBdonotscan->show();
  QTest::keyClick(rig.form.CBdonotscan, c.key, c.modifiers);
  // The spy is not cleared between the two presses, so a key that acts has now counted 2: one
  // press on the form and one on the check box.
  EXPECT_EQ(clicks.count(), c.acts ? 2 : 0);
}

// Each command is tried in a state that allows it and in states that do not. Esc needs the
// interactive cycle, since Stop is inactive both when idle and in the automatic cycle. Info needs
// to be shown as well as enabled.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandKeys,
    ::testing::Values(
        KeyCase{"ProgramIdle", State::Idle, false, Qt::Key_P, Qt::ControlModifier, &TispFORM::Iprogram, true},
        KeyCase{"ProgramInCycle", State::Interactive, false, Qt::Key_P, Qt::ControlModifier, &TispFORM::Iprogram, false},
        KeyCase{"ProgramLocked", State::Automatic, false, Qt::Key_P, Qt::ControlModifier, &TispFORM::Iprogram, false},
        KeyCase{"PlainPIsNoCommand", State::Idle, false, Qt::Key_P, Qt::NoModifier, &TispFORM::Iprogram, false},
        KeyCase{"EscIdle", State::Idle, false, Qt::Key_Escape, Qt::NoModifier, &TispFORM::Istop, false},
        KeyCase{"EscInCycle", State::Interactive, false, Qt::Key_Escape, Qt::NoModifier, &TispFORM::Istop, true},
        KeyCase{"EscInAutomaticCycle", State::Automatic, false, Qt::Key_Escape, Qt::NoModifier, &TispFORM::Istop, false},
        KeyCase{"InfoHidden", State::Idle, false, Qt::Key_I, Qt::ControlModifier, &TispFORM::Iinfo, false},
        KeyCase{"InfoShown", State::Idle, true, Qt::Key_I, Qt::ControlModifier, &TispFORM::Iinfo, true},
        KeyCase{"InfoShownInCycle", State::Interactive, true, Qt::Key_I, Qt::ControlModifier, &TispFORM::Iinfo, false},
        KeyCase{"OpenNeverOffered", State::Idle, true, Qt::Key_O, Qt::ControlModifier, &TispFORM::Iopen, false}),
    [](const auto& info) { return info.param.name; });

TEST(CommandKeysOpen, HiddenOpenIgnoresItsKeyEvenWhenEnabled) {
  WindowRig rig;
  // EKenable makes the picture active but leaves it hidden, so being hidden is the only thing left
  // to block the key.
  rig.form.Iopen->EKenable("IA_open");
  rig.form.AttachTool(nullptr);
  QSignalSpy clicks(rig.form.Iopen, &TEKImage::clicked);
  QTest::keyClick(&rig.form, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(clicks.count(), 0);
}

// --- Stop ------------------------------------------------------------------------

TEST(StopCommand, EscAndClickEndTheWaits) {
  // Both ways of stopping must leave the same state, so each runs on a fresh rig. The tool stays
  // attached here, unlike in the key tests, because the command itself has to run.
  for (const bool byKey : {true, false}) {
    WindowRig rig;
    Enter(rig, State::Interactive);
    CycleState& state = rig.ctx.state;
    state.Countdown = 5000;
    if (byKey) {
      QTest::keyClick(&rig.form, Qt::Key_Escape);
    } else {
      QTest::mouseClick(rig.form.Istop, Qt::LeftButton);
    }
    // The remaining 5000 drops to 0 at once instead of running down. UserStop is also what makes a
    // later AllEnable forget the port.
    EXPECT_EQ(state.Countdown, 0u) << byKey;
    EXPECT_TRUE(state.StopRequest) << byKey;
    EXPECT_TRUE(state.UserStop) << byKey;
  }
}

// The automatic cycle leaves Stop disabled, so neither the click nor the key may touch the
// countdown or the two flags.
TEST(StopCommand, DisabledStopChangesNothing) {
  WindowRig rig;
  Enter(rig, State::Automatic);
  rig.ctx.state.Countdown = 5000;
  QTest::mouseClick(rig.form.Istop, Qt::LeftButton);
  QTest::keyClick(&rig.form, Qt::Key_Escape);
  EXPECT_EQ(rig.ctx.state.Countdown, 5000u);
  EXPECT_FALSE(rig.ctx.state.StopRequest);
  EXPECT_FALSE(rig.ctx.state.UserStop);
}

// --- Close -----------------------------------------------------------------------

TEST(WindowClose, RefusedWhileACycleCanBeStoppedOrInputIsOff) {
  struct Case {
    State state;
    bool inputGivenBack;  // the start-up without packages gives the input back
    bool closes;
  };
  // Two separate conditions refuse the close. In the interactive row the input is on and the
  // active Stop refuses; in the automatic row Stop is off and the missing input refuses. The last
  // row gives the input back with Stop still off, so nothing holds the window open.
  const Case cases[] = {
      {State::Idle, false, true},
      {State::Interactive, false, false},
      {State::Automatic, false, false},
      {State::Automatic, true, true},
  };
  for (const Case& c : cases) {
    WindowRig rig;
    // The window must really be on show, or isVisible() would be false after a refused close too.
    rig.form.show();
    Enter(rig, c.state);
    if (c.inputGivenBack) rig.form.SetInputEnabled(true);
    EXPECT_EQ(rig.form.close(), c.closes) << static_cast<int>(c.state);
    EXPECT_EQ(rig.form.isVisible(), !c.closes) << static_cast<int>(c.state);
  }
}

// --- Keep-alive ------------------------------------------------------------------

// The one-byte commands the device received.
std::vector<uint8_t> KeepAliveCommands(const FakeSerial& serial) {
  std::vector<uint8_t> commands;
  for (const std::vector<uint8_t>& write : serial.Writes()) {
    const auto inner = UnstuffCommandFrame(write);
    // Writes that do not unpack as a command frame are skipped, and so are frames whose first byte
    // is not 1. For the rest the second byte is the command.
    if (inner && (*inner)[0] == 1) commands.push_back((*inner)[1]);
  }
  return commands;
}

TEST(KeepAlive, YOnTheEighthTickAndEveryEighthAfter) {
  WindowRig rig;
  ASSERT_TRUE(rig.link.RSinit(kBaud19200, 'N'));
  // Drops whatever opening the line wrote, so the counts below cover the keep-alive alone.
  rig.serial.log.clear();
  rig.ctx.state.KeepAliveTicks = kKeepAliveRearm;
  rig.ctx.state.Countdown = 3000;

  for (int tick = 1; tick <= 24; ++tick) {
    rig.form.KeepAliveTimerTick();
    // Integer division gives the number of commands due: 0 up to tick 7, 1 from tick 8, 2 from
    // tick 16 and 3 at tick 24.
    const std::size_t expected = static_cast<std::size_t>(tick / 8);
    ASSERT_EQ(rig.serial.Writes().size(), expected) << "after tick " << tick;
  }
  EXPECT_EQ(KeepAliveCommands(rig.serial), (std::vector<uint8_t>{'Y', 'Y', 'Y'}));
  EXPECT_EQ(rig.ctx.state.KeepAliveTicks, kKeepAliveRearm);
  // The countdown runs out within the 24 ticks and then stays at 0 instead of wrapping below it.
  EXPECT_EQ(rig.ctx.state.Countdown, 0u);
}

TEST(KeepAlive, OffWhileTicksAreZeroAndAnswerIsTakenOffTheLine) {
  WindowRig rig;
  ASSERT_TRUE(rig.link.RSinit(kBaud19200, 'N'));
  rig.serial.log.clear();
  // A running count would have sent twice in 20 ticks, at the eighth and the sixteenth.
  for (int tick = 0; tick < 20; ++tick) rig.form.KeepAliveTimerTick();
  EXPECT_TRUE(rig.serial.Writes().empty());

  // With 1 left, the very next tick sends the command.
  rig.ctx.state.KeepAliveTicks = 1;
  // The answer is fed during the write, so it is already waiting while the tick is still running.
  // Length 5 takes in the literal's closing zero byte.
  rig.serial.onWrite = [&rig](std::span<const uint8_t>) { rig.serial.Feed("Y103", 5); };
  rig.form.KeepAliveTimerTick();
  EXPECT_EQ(KeepAliveCommands(rig.serial), (std::vector<uint8_t>{'Y'}));
  EXPECT_EQ(rig.serial.PendingInput(), 0u);
  uint8_t left = 0;
  // The answer must be gone from the link as well as from the serial port, or the next command
  // would read it as its own reply.
  EXPECT_FALSE(rig.link.ReceiveByte(left));
}

TEST(KeepAlive, TimerTicksEveryHalfSecond) {
  WindowRig rig;
  EXPECT_EQ(rig.form.ispTimer->interval(), kKeepAliveIntervalMs);
  EXPECT_TRUE(rig.form.ispTimer->isActive());
  // Run the real timer fast: each tick takes one off the count.
  rig.ctx.state.KeepAliveTicks = 100;
  rig.form.ispTimer->setInterval(1);
  // Falling from 100 to below 98 takes at least three ticks, which shows that the timer repeats.
  // The 5000 ms are only an upper bound for a slow machine.
  EXPECT_TRUE(QTest::qWaitFor([&rig] { return rig.ctx.state.KeepAliveTicks < 98; }, 5000));
  // Detaching the tool stops the timer, so no tick runs without one.
  rig.form.AttachTool(nullptr);
  EXPECT_FALSE(rig.form.ispTimer->isActive());
}

}  // namespace
}  // namespace isp::test
