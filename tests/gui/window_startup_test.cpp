// SPDX-License-Identifier: GPL-2.0-or-later
// The start-up with the window: packages loaded while the window shows, the
// commands given or taken, the first cycle of an automatic run, the end that
// is asked for before the message loop, and where the window goes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QDialog>
#include <QEvent>
#include <QStatusBar>
#include <QTimer>

#include <sstream>
#include <string>
#include <vector>

#include "app/display_mode.h"
#include "app/window_app.h"
#include "support/fake_link.h"
#include "support/package_files.h"
#include "ui/window_placement.h"

namespace isp::test {
namespace {

// Runs the window program's start-up against temporary package files and fake serial devices, and
// checks the buttons, the printed text, the exit code and the ports opened. StartupRig writes an
// executable carrying the given sealed packages and builds a WindowApp on it, but each test calls
// StartUp itself with the parsed command line. Further tests drive the caption and the status
// panel of such a window. The display choice and the window placement are checked as plain
// functions, with no rig.
struct StartupRig {
  explicit StartupRig(std::vector<std::string> args, bool headless = true,
                      std::vector<std::vector<uint8_t>> containers = {}) {
    WriteExecutable(dir.File("isp"), containers);
    prober.ports = {"COM1", "COM2"};
    app = std::make_unique<WindowApp>(WindowAppSetup{values, PackageSources{dir.File("isp"), args, dir.File("no-marker")},
                                                     host, serial, prober, headless, out, err});
    // Parsed from the same arguments as the package sources got, so a test passing commandLine to
    // StartUp cannot disagree with them.
    commandLine = ParseCommandLine(args);
  }

  TempDir dir;
  SharedValues values = BuiltInSharedValues();
  ManualClockHost host;
  FakeSerial prober{host};
  FakeSerial serial{host};  // last: its input drives the clock's waits
  std::ostringstream out;
  std::ostringstream err;
  // Declared after the devices and streams it is given, so it is destroyed before them.
  std::unique_ptr<WindowApp> app;
  CommandLine commandLine;
};

// Two programs of one family that differ in type, version and fill. The first is the one whose
// caption the window shows after start-up.
std::vector<std::vector<uint8_t>> TwoPackages() {
  return {Seal(MakePackageData(Family::P448, Kind3(53, "1.01", "2026-10-01", "Build1"), 1)),
          Seal(MakePackageData(Family::P448, Kind3(56, "1.02", "2026-10-02", "Build2"), 2))};
}

TEST(WindowStartup, WithoutPackagesEverythingIsOffButTheWindowCloses) {
  struct Case {
    std::vector<std::string> args;
    bool loop;
  };
  const Case cases[] = {
      {{}, true},
      {{"5"}, true},
      {{"5", "AUTO"}, true},
      {{"5", "FULLAUTO"}, false},  // ends at once
      {{"0", "FULLAUTO"}, true},   // not a port: no automation
  };
  for (const Case& c : cases) {
    const std::string name = c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    StartupRig rig(c.args);
    // StartUp returns whether the message loop is to run. In these cases it is the exact opposite
    // of a requested termination, so only "5 FULLAUTO" gives false.
    EXPECT_EQ(rig.app->StartUp(rig.commandLine), c.loop) << name;
    EXPECT_EQ(rig.app->controls.TerminationRequested(), !c.loop) << name;
    EXPECT_EQ(rig.app->ExitCode(), kExitNoPackage) << name;
    const TispFORM& form = rig.app->form;
    EXPECT_TRUE(form.isVisible()) << name;
    EXPECT_FALSE(form.Iprogram->isEnabled()) << name;
    EXPECT_FALSE(form.Istop->isEnabled()) << name;
    EXPECT_FALSE(form.Iinfo->isEnabled()) << name;
    EXPECT_TRUE(form.InputEnabled()) << name;
    EXPECT_TRUE(rig.serial.log.empty()) << name << ": no cycle without a package";
    EXPECT_NE(rig.out.str().find("No firmware package is loaded."), std::string::npos) << name;
    EXPECT_TRUE(rig.app->form.close()) << name;
  }
}

TEST(WindowStartup, WithoutPackagesTheWindowSaysSoAndWhereTheyComeFrom) {
  StartupRig rig({}, false);
  EXPECT_TRUE(rig.app->StartUp(rig.commandLine));
  TispFORM& form = rig.app->form;
  EXPECT_EQ(form.Lver->text().toStdString(), "No firmware package is loaded.");
  const std::string hint = form.statusBar()->currentMessage().toStdString();
  EXPECT_NE(hint.find("isp-pack append"), std::string::npos) << hint;
  EXPECT_NE(hint.find("install.md"), std::string::npos) << hint;
  EXPECT_LE(QFontMetrics(form.statusBar()->font()).horizontalAdvance(form.statusBar()->currentMessage()),
            form.statusBar()->width())
      << "the whole hint is seen";
}

TEST(WindowStartup, APackageThatCannotBeReadKeepsItsOwnCaption) {
  std::vector<uint8_t> damaged = Seal(MakePackageData(Family::P448, Kind3(53, "1.01", "2026-10-01", "Build1"), 1));
  damaged[damaged.size() / 2] ^= 0x5A;
  StartupRig rig({}, false);
  WriteRawExecutable(rig.dir.File("isp"), {damaged});
  rig.app = std::make_unique<WindowApp>(WindowAppSetup{
      rig.values, PackageSources{rig.dir.File("isp"), {}, rig.dir.File("no-marker")}, rig.host, rig.serial,
      rig.prober, false, rig.out, rig.err});
  rig.app->StartUp(rig.commandLine);
  ASSERT_FALSE(rig.app->ctx.packageSet.PackageList.empty() && rig.app->ctx.loader.Caption.empty())
      << "the damaged package was not seen at all";
  EXPECT_NE(rig.app->form.Lver->text().toStdString(), "No firmware package is loaded.");
  EXPECT_TRUE(rig.app->form.statusBar()->currentMessage().isEmpty());
}

TEST(WindowStartup, PackagesLoadedGiveTheCommands) {
  StartupRig rig({}, false, TwoPackages());
  EXPECT_TRUE(rig.app->StartUp(rig.commandLine));
  const TispFORM& form = rig.app->form;
  // Packages were found but no cycle has run, so the code differs from the kExitNoPackage of a
  // start without any.
  EXPECT_EQ(rig.app->ExitCode(), kExitNoResult);
  EXPECT_TRUE(form.Iprogram->isEnabled());
  EXPECT_FALSE(form.Istop->isEnabled());
  EXPECT_TRUE(!form.Iinfo->isHidden() && form.Iinfo->isEnabled()) << "two programs: Info offered";
  EXPECT_FALSE(form.CBman->isHidden());
  EXPECT_FALSE(form.CBdonotscan->isHidden());
  EXPECT_TRUE(form.Iopen->isHidden());
  EXPECT_EQ(form.Lver->text().toStdString(), "Panel 53\n v1.01 2026-10-01 Build1");
  EXPECT_EQ(rig.out.str(), "") << "a window run prints nothing";
  EXPECT_TRUE(rig.serial.log.empty());
}

TEST(WindowStartup, PortOnTheCommandLineRunsOneCycleFirstThenForgetsThePort) {
  StartupRig rig({"7", "AUTO"}, true, TwoPackages());
  rig.app->StartUp(rig.commandLine);
  const auto opens = rig.serial.Records(WireRecord::Kind::Open);
  // Stops the test here when nothing was opened, because front() on an empty list is undefined.
  ASSERT_FALSE(opens.empty()) << "the cycle ran";
  // The argument 7 becomes COM7, although the prober lists only COM1 and COM2.
  EXPECT_EQ(opens.front().port, "COM7");
  const CycleState& state = rig.app->ctx.state;
  EXPECT_FALSE(state.AutoMode) << "cleared when the Program command returns";
  EXPECT_EQ(rig.app->link.SelectedPort(), "") << "the next Program command asks for the port";
  EXPECT_FALSE(rig.app->form.Istop->isEnabled());
  EXPECT_TRUE(rig.app->form.InputEnabled());
}

// An automatic start in the window asks nobody, not even which device a
// package is for: the run ends as one without a usable package, and the
// panel says why.
TEST(WindowStartup, AnAutomaticRunShowsNoDeviceChoiceForAPackageNamingNone) {
  StartupRig rig({"1", "AUTO"}, false,
                 {Seal(MakePackageData(Family::P448, std::nullopt, 3)),
                  Seal(MakePackageData(Family::P448, Kind3(53, "1.01", "2026-10-01", "Build1"), 1))});
  std::vector<std::string> dialogs;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&dialogs] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      dialogs.push_back(dialog->windowTitle().toStdString());
      dialog->reject();
    }
  });
  watcher.start(5);
  rig.app->StartUp(rig.commandLine);
  EXPECT_TRUE(dialogs.empty()) << dialogs.front();
  EXPECT_EQ(rig.app->ExitCode(), kExitNoPackage);
  bool said = false;
  for (const std::string& line : rig.app->form.Info1->Grid().Lines()) {
    said = said || line.find("package 1 names no device: an operator must choose it") != std::string::npos;
  }
  EXPECT_TRUE(said);
}

TEST(WindowStartup, LongCaptionIsCutVisiblyAndKeptWhole) {
  StartupRig rig({});
  const std::string label(300, 'P');
  // Both lines are far too wide for the label: 300 characters in the first, 18 + 200 = 218 in the
  // second.
  rig.app->controls.ShowPackageCaption(label + "\r\n v1.00 2026-01-01 " + std::string(200, 'D'));
  const QLabel& lver = *rig.app->form.Lver;
  const QStringList lines = lver.text().split('\n');
  ASSERT_EQ(lines.size(), 2);
  for (const QString& line : lines) {
    // U+2026 is the ellipsis, the visible sign that the line was cut. Each line gets its own.
    EXPECT_TRUE(line.endsWith(QChar(0x2026))) << line.toStdString();
    EXPECT_LE(QFontMetrics(lver.font()).horizontalAdvance(line), lver.width());
  }
  // The tooltip keeps the uncut text, with the CR LF pair reduced to one newline: 300 + 1 + 218 =
  // 519 characters.
  EXPECT_EQ(lver.toolTip().size(), 300 + 1 + 218);
  EXPECT_EQ(lver.width(), 512);

  // A caption that fits must also clear the tooltip, or the text of the previous package would
  // stay behind it.
  rig.app->controls.ShowPackageCaption("Panel 53\r\n v1.01");
  EXPECT_EQ(lver.text(), "Panel 53\n v1.01");
  EXPECT_TRUE(lver.toolTip().isEmpty());
}

// Counts the paint events of one widget.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // False passes the event on to the widget, so counting does not suppress the painting being
    // measured.
    return false;
  }
};

// A run without a screen shows its window to nobody: its status panel paints
// nothing however often the step line changes, and every line is still echoed.
// The window's panel paints the changes.
TEST(WindowStartup, StatusPanelOfARunWithoutAScreenPaintsNothing) {
  for (const bool headless : {true, false}) {
    StartupRig rig({}, headless, TwoPackages());
    rig.app->StartUp(rig.commandLine);
    TEKStatus& panel = *rig.app->form.Info1;
    PaintCounter counter;
    panel.installEventFilter(&counter);
    // As the cycle writes: through the status the link and the phases hold.
    StatusSink& status = rig.app->status;
    status.Add("Programming");
    for (uint32_t done = 1; done <= 100; ++done) {
      status.Progress(done, 100, 1);
      QCoreApplication::processEvents();
    }
    status.Status("ok", 4, 0);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (headless) {
      EXPECT_EQ(counter.paints, 0);
      EXPECT_NE(rig.out.str().find("Programming ... ok"), std::string::npos) << rig.out.str();
    } else {
      EXPECT_GE(counter.paints, 1);
    }
    panel.removeEventFilter(&counter);
    rig.app->form.close();
  }
}

TEST(DisplayChoice, OffscreenOnlyWithoutAScreenOrWhenAsked) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* platform;
    bool useOffscreen;
    bool headless;
  };
  // An empty variable counts as unset. The two results differ when the caller names a screenless
  // platform itself: headless is true, but useOffscreen stays false because the platform is
  // already chosen.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, true, true},
      {"", "", "", true, true},
      {":0", nullptr, nullptr, false, false},
      {nullptr, "wayland-0", nullptr, false, false},
      {":0", nullptr, "offscreen", false, true},
      {nullptr, nullptr, "minimal", false, true},
      {nullptr, nullptr, "offscreen:fontengine=freetype", false, true},
      {nullptr, nullptr, "vnc", false, false},  // a screen elsewhere
  };
  for (const Case& c : cases) {
    const DisplayChoice choice = ChooseDisplay(c.display, c.wayland, c.platform);
    EXPECT_EQ(choice.useOffscreen, c.useOffscreen) << (c.platform ? c.platform : "-");
    EXPECT_EQ(choice.headless, c.headless) << (c.platform ? c.platform : "-");
  }
}

TEST(WindowPlacement, RaisedAboveTheCentreWhereThereIsRoom) {
  struct Case {
    QSize screen;
    QSize window;
    QPoint place;
  };
  // The window is centred, then raised by 200, and neither coordinate goes below 0. For 1920x1080
  // and 688x342, x = (1920 - 688) / 2 = 616 and y = (1080 - 342) / 2 - 200 = 169. For 800x600 the
  // centred y is 129, less than 200, so y is 0.
  const Case cases[] = {
      {{1920, 1080}, {688, 342}, {616, 169}},
      {{800, 600}, {688, 342}, {56, 0}},
      {{1000, 1000}, {688, 600}, {156, 200 - 200}},  // exactly 200 above: at the top
      {{1000, 1000}, {688, 601}, {156, 0}},
      {{600, 400}, {688, 342}, {0, 0}},               // wider than the screen
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MainWindowPlace(c.screen, c.window), c.place) << c.screen.width() << "x" << c.screen.height();
  }
}

}  // namespace
}  // namespace isp::test
