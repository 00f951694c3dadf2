// SPDX-License-Identifier: GPL-2.0-or-later
// The port dialog: the list in its order with its accelerators, the scan that
// offers only the ports that open, the rescan that keeps the operator's
// choice, OK only on a usable port, and the dialog run as the cycle runs it.

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "support/fake_link.h"
#include "ui/port_dialog.h"

namespace isp::test {
namespace {

// Everything one port dialog needs for a test. The members are built in the order host, serial,
// dialog, and destroyed the other way round, so the dialog goes before the serial device and host
// it refers to.
struct PortDialogRig {
  explicit PortDialogRig(std::vector<std::string> ports) {
    serial.ports = std::move(ports);
  }
  ManualClockHost host;
  FakeSerial serial{host};
  std::unique_ptr<TISP_RS> dialog;

  // Builds the dialog on the first call and hands out the same one afterwards. A test can
  // therefore still change the serial device's ports, refusals or descriptions after making the
  // rig and before the dialog sees them.
  TISP_RS& Dialog() {
    if (!dialog) dialog = std::make_unique<TISP_RS>(serial, host);
    return *dialog;
  }

  // Entry 0 is the none entry and the ports are entries 1 to PortCount(), so the loop runs through
  // PortCount() itself: two ports give three captions.
  std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (std::size_t i = 0; i <= Dialog().EKRS->PortCount(); ++i) {
      captions.push_back(Dialog().EKRS->Entry(i)->text().toStdString());
    }
    return captions;
  }

  // Lines up with Captions(), index for index. Asking relative to the column widget leaves out a
  // disabled state that comes from further up, so the answer is about the entry alone.
  std::vector<bool> Enabled() {
    std::vector<bool> enabled;
    for (std::size_t i = 0; i <= Dialog().EKRS->PortCount(); ++i) {
      enabled.push_back(Dialog().EKRS->Entry(i)->isEnabledTo(Dialog().EKRS->widget()));
    }
    return enabled;
  }

  // Counts attempts, refused ones included: three ports of which one refuses still count as 3.
  std::size_t Opens() const { return serial.Records(WireRecord::Kind::Open).size(); }
};

// An offer that differs from the default in nothing but the scan flag; tests that need an option
// box set that field on the result.
PortDialogOffer Scanning(bool scan = true) {
  PortDialogOffer offer;
  offer.scanPorts = scan;
  return offer;
}

// Numbers sort by value, so COM2 stands before COM10. Going down the list, a port gets the first
// digit of its name that is still free as accelerator: CNCA0 takes 0, COM1 takes 1, COM2 takes 2.
// COM10, COM11 and ttyUSB0 find their digits taken and get none.
TEST(PortDialog, ListsPortsSortedWithAcceleratorsAndBuildsWithoutOpening) {
  PortDialogRig rig({"COM10", "COM2", "ttyUSB0", "COM1", "CNCA0", "COM11"});
  TISP_RS& dialog = rig.Dialog();
  EXPECT_EQ(rig.Captions(), (std::vector<std::string>{"&none", "CNCA&0", "COM&1", "COM&2", "COM10",
                                                     "COM11", "ttyUSB0"}));
  EXPECT_EQ(rig.Opens(), 0u) << "created without a scan";
  EXPECT_EQ(rig.Enabled(), std::vector<bool>(7, true));
  EXPECT_TRUE(dialog.EKRS->Entry(0)->isChecked());
  EXPECT_FALSE(dialog.Bok->isEnabled());
}

// COM5 is entry 2, so the refusal shows as the false at index 2, after the none entry and COM3.
// The refused attempt is among the three opens, and they all use 115200 baud without parity.
TEST(PortDialog, ScanOffersOnlyThePortsThatOpen) {
  PortDialogRig rig({"COM3", "COM5", "COM7"});
  rig.serial.refusedPorts = {"COM5"};
  TISP_RS& dialog = rig.Dialog();
  dialog.Prepare(Scanning(), {}, "");
  dialog.Rescan();
  EXPECT_EQ(rig.Enabled(), (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(rig.Opens(), 3u);
  for (const WireRecord& open : rig.serial.Records(WireRecord::Kind::Open)) {
    EXPECT_EQ(open.settings, (SerialSettings{115200, Parity::None})) << open.port;
  }
  EXPECT_FALSE(rig.serial.IsOpenNow()) << "every probed port is closed again";
  EXPECT_TRUE(dialog.Bscan->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.EKRS->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.Bcancel->isEnabled());
}

// Each port's tooltip tells its stable name and adapter, and for a port the
// scan could not open, why.
TEST(PortDialog, TooltipsTellTheAdapterAndWhyAPortIsUnusable) {
  PortDialogRig rig({"ttyUSB0", "ttyUSB1", "COM7"});
  rig.serial.refusedPorts = {"ttyUSB1"};
  rig.serial.descriptions["ttyUSB0"] = "/dev/serial/by-id/usb-ACME_A1-if00\nUSB 0403:6001 ACME Serial, serial A1";
  rig.serial.descriptions["ttyUSB1"] = "USB 067b:2303 Prolific";
  TISP_RS& dialog = rig.Dialog();
  dialog.Prepare(Scanning(), {}, "");
  dialog.Rescan();
  // Sorting puts COM7 first, so the adapters described above are entries 2 and 3. COM7 has no
  // description and opens, which leaves its tooltip empty.
  ASSERT_EQ(rig.Captions(), (std::vector<std::string>{"&none", "COM&7", "ttyUSB&0", "ttyUSB&1"}));
  EXPECT_EQ(dialog.EKRS->Entry(1)->toolTip().toStdString(), "");
  EXPECT_EQ(dialog.EKRS->Entry(2)->toolTip().toStdString(),
            "/dev/serial/by-id/usb-ACME_A1-if00\nUSB 0403:6001 ACME Serial, serial A1");
  EXPECT_EQ(dialog.EKRS->Entry(3)->toolTip().toStdString(),
            "USB 067b:2303 Prolific\nCannot be opened: busy: held by process 42 (minicom)");
  EXPECT_EQ(rig.Enabled(), (std::vector<bool>{true, true, true, false}));

  // Without the scan nothing is opened, and the adapters are still told.
  dialog.Prepare(Scanning(false), {}, "");
  // The second pass must also drop the reason found by the first one: the tooltip goes back to the
  // bare description, since without a probe nothing is known about the port being busy.
  dialog.Rescan();
  EXPECT_EQ(dialog.EKRS->Entry(3)->toolTip().toStdString(), "USB 067b:2303 Prolific");
}

// OK follows the selection through three cases: a usable port turns it on, the none entry turns it
// off again, and a click on the refused port changes nothing because Qt ignores clicks on a
// disabled button.
TEST(PortDialog, OkOnlyOnACheckedEnabledPort) {
  PortDialogRig rig({"COM3", "COM5"});
  rig.serial.refusedPorts = {"COM5"};
  TISP_RS& dialog = rig.Dialog();
  dialog.Prepare(Scanning(), {}, "");
  dialog.Rescan();
  EXPECT_FALSE(dialog.Bok->isEnabled());
  dialog.EKRS->Entry(1)->click();
  EXPECT_EQ(dialog.EKRS->SelectedPort(), "COM3");
  EXPECT_TRUE(dialog.Bok->isEnabled());
  dialog.EKRS->Entry(0)->click();
  EXPECT_EQ(dialog.EKRS->SelectedPort(), "");
  EXPECT_FALSE(dialog.Bok->isEnabled());
  dialog.EKRS->Entry(2)->click();  // disabled: the click does nothing
  EXPECT_EQ(dialog.EKRS->SelectedPort(), "");
  EXPECT_FALSE(dialog.Bok->isEnabled());
}

// The choice is kept by name, not by position. COM12 is entry 2 at first and entry 3 once COM1 is
// listed, and the check must move with it.
TEST(PortDialog, RescanKeepsTheChoice) {
  PortDialogRig rig({"COM5", "COM12"});
  TISP_RS& dialog = rig.Dialog();
  dialog.Prepare(Scanning(), {}, "");
  dialog.Rescan();
  dialog.EKRS->Entry(2)->click();
  ASSERT_EQ(dialog.EKRS->SelectedPort(), "COM12");
  ASSERT_EQ(rig.Captions()[2], "COM&12");

  // COM1 appears and takes the digit 1: COM12's caption changes, the choice stays.
  rig.serial.ports = {"COM5", "COM12", "COM1"};
  // The scan has ended when click() returns, so the results can be checked right away.
  dialog.Bscan->click();
  EXPECT_EQ(rig.Captions(), (std::vector<std::string>{"&none", "COM&1", "COM&5", "COM1&2"}));
  EXPECT_EQ(dialog.EKRS->SelectedPort(), "COM12");
  EXPECT_TRUE(dialog.EKRS->Entry(3)->isChecked());
  EXPECT_TRUE(dialog.Bok->isEnabled());

  // Now busy: still checked, but not usable.
  rig.serial.refusedPorts = {"COM12"};
  // A busy port keeps its check mark so that a later scan can make it usable again without a new
  // pick; OK alone shows that it can't be used now.
  dialog.Bscan->click();
  EXPECT_TRUE(dialog.EKRS->Entry(3)->isChecked());
  EXPECT_FALSE(dialog.Bok->isEnabled());

  // Gone: the none entry.
  rig.serial.ports = {"COM5"};
  dialog.Bscan->click();
  EXPECT_TRUE(dialog.EKRS->Entry(0)->isChecked());
  EXPECT_EQ(dialog.EKRS->SelectedPort(), "");
  EXPECT_FALSE(dialog.Bok->isEnabled());
}

// Both ports would refuse, so a probe would show at once as a disabled entry or a counted open.
// The name passed to Prepare is preselected, and with no scan to contradict it OK is on from the
// start.
TEST(PortDialog, DoNotScanOffersEveryPortAndHidesScan) {
  PortDialogRig rig({"COM3", "COM5"});
  rig.serial.refusedPorts = {"COM3", "COM5"};
  TISP_RS& dialog = rig.Dialog();
  dialog.Prepare(Scanning(false), {}, "COM5");
  dialog.Rescan();
  EXPECT_EQ(rig.Opens(), 0u);
  EXPECT_EQ(rig.Enabled(), (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(dialog.Bscan->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.EKRS->SelectedPort(), "COM5");
  EXPECT_TRUE(dialog.Bok->isEnabled());
}

// The requested COM3 is not in the empty list, so the selection falls back to the none entry,
// which stays enabled although there is no port to choose.
TEST(PortDialog, NoPortsOnlyTheNoneEntry) {
  PortDialogRig rig({});
  TISP_RS& dialog = rig.Dialog();
  dialog.Prepare(Scanning(), {}, "COM3");
  dialog.Rescan();
  EXPECT_EQ(rig.Captions(), (std::vector<std::string>{"&none"}));
  EXPECT_TRUE(dialog.EKRS->Entry(0)->isChecked());
  EXPECT_TRUE(dialog.EKRS->Entry(0)->isEnabled());
  EXPECT_FALSE(dialog.Bok->isEnabled());
}

// The list is cut to 255 ports after sorting, not before. The names come in falling order, so
// cutting first would keep COM300 down to COM46 instead of COM1 to COM255. The ports cut off are
// not opened either.
TEST(PortDialog, HundredsOfPortsAreCutAndScrolled) {
  std::vector<std::string> ports;
  for (int n = 300; n >= 1; --n) ports.push_back("COM" + std::to_string(n));
  PortDialogRig rig(ports);
  TISP_RS& dialog = rig.Dialog();
  dialog.Prepare(Scanning(), {}, "");
  dialog.Rescan();
  ASSERT_EQ(dialog.EKRS->PortCount(), 255u);
  EXPECT_EQ(dialog.EKRS->PortName(1), "COM1");
  EXPECT_EQ(dialog.EKRS->PortName(255), "COM255");
  EXPECT_EQ(rig.Opens(), 255u);
  // The column is taller than the list: it scrolls, the dialog keeps its size.
  EXPECT_GT(dialog.EKRS->widget()->height(), dialog.EKRS->height());
  dialog.EKRS->Entry(255)->click();
  EXPECT_EQ(dialog.EKRS->SelectedPort(), "COM255");
  EXPECT_TRUE(dialog.Bok->isEnabled());
}

// The offer decides which boxes are visible and the options decide which are checked,
// independently of each other. Restart and direct connection are hidden here yet still come back
// checked: hiding a box does not reset it.
TEST(PortDialog, OptionBoxesShowWhatIsOfferedAndKeepTheirChecks) {
  PortDialogRig rig({"COM3"});
  TISP_RS& dialog = rig.Dialog();
  PortDialogOffer offer;
  offer.slowMode = true;
  offer.restart = false;
  offer.useRs485 = true;
  offer.directConnection = false;
  dialog.Prepare(offer, PortOptions{true, true, false, true}, "");
  EXPECT_TRUE(dialog.CBslow->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.CBrst->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.CBrs485->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.CBdirectRS->isVisibleTo(&dialog));
  const PortOptions checked = dialog.CheckedOptions();
  EXPECT_TRUE(checked.slowMode);
  EXPECT_TRUE(checked.restart);
  EXPECT_FALSE(checked.useRs485);
  EXPECT_TRUE(checked.directConnection);
  EXPECT_EQ(dialog.windowTitle(), "Choose port");
  EXPECT_EQ(dialog.CBrs485->text(), "Us&e RS-485");
}

// --- Run modally -------------------------------------------------------------------

// Runs `act` on the dialog once it is shown and its scan has run.
void WhenShown(TISP_RS& dialog, std::function<void()> act) {
  // Choose blocks in the dialog's own event loop, so the operator's clicks have to be hooked up
  // before it is called. The action is moved into the lambda because WhenShown has returned by the
  // time it runs. The connection fires once, so another scan does not repeat the clicks.
  QObject::connect(
      &dialog, &TISP_RS::Scanned, &dialog,
      [&dialog, act = std::move(act)] {
        ASSERT_TRUE(dialog.isVisible());
        act();
      },
      Qt::SingleShotConnection);
}

// The options start unchecked, so one click on the restart box must come back as true. Entry 2 is
// COM4; the port and the checks are written to the arguments when OK ends the dialog.
TEST(PortDialogChoose, OkGivesThePortAndTheChecks) {
  PortDialogRig rig({"COM3", "COM4"});
  TISP_RS& dialog = rig.Dialog();
  WhenShown(dialog, [&] {
    EXPECT_EQ(rig.Opens(), 2u) << "showing the dialog scans";
    dialog.EKRS->Entry(2)->click();
    dialog.CBrst->click();
    dialog.Bok->click();
  });
  PortDialogOffer offer = Scanning();
  offer.restart = true;
  PortOptions options;
  std::string port;
  ASSERT_TRUE(dialog.Choose(offer, options, port));
  EXPECT_EQ(port, "COM4");
  EXPECT_TRUE(options.restart);
}

// A port is picked and a box checked before leaving, so a dialog that copied its state out
// regardless of how it was closed would change port or options. Each way out gets a fresh rig.
TEST(PortDialogChoose, CancelAndEscLeaveTheArgumentsAlone) {
  for (const bool byEsc : {false, true}) {
    PortDialogRig rig({"COM3"});
    TISP_RS& dialog = rig.Dialog();
    WhenShown(dialog, [&] {
      dialog.EKRS->Entry(1)->click();
      dialog.CBrst->click();
      if (byEsc) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
      } else {
        dialog.Bcancel->click();
      }
    });
    PortDialogOffer offer = Scanning();
    offer.restart = true;
    PortOptions options;
    std::string port;
    EXPECT_FALSE(dialog.Choose(offer, options, port)) << byEsc;
    EXPECT_EQ(port, "") << byEsc;
    EXPECT_FALSE(options.restart) << byEsc;
  }
}

// A reject during the scan must be ignored, and the same request works once the scan is over. The
// flag is checked after Choose returns, so the test fails if the callback did not run or ran
// outside the scan. dialog.Scanning() is the dialog's own state, not the helper that builds an
// offer.
TEST(PortDialogChoose, NoCancelWhileTheScanRuns) {
  PortDialogRig rig({"COM3", "COM4"});
  TISP_RS& dialog = rig.Dialog();
  bool triedDuringScan = false;
  rig.host.At(0, [&] {  // runs in the scan's first pause
    triedDuringScan = dialog.Scanning();
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
  });
  WhenShown(dialog, [&] {
    EXPECT_TRUE(dialog.isVisible()) << "still open after the scan";
    EXPECT_TRUE(dialog.Bcancel->isEnabled());
    dialog.Bcancel->click();
  });
  PortOptions options;
  std::string port;
  EXPECT_FALSE(dialog.Choose(Scanning(), options, port));
  EXPECT_TRUE(triedDuringScan);
}

// The list is emptied between the pick and OK without a rescan, so the dialog still answers COM3
// with true. Opening that name afterwards fails.
TEST(PortDialogChoose, PortThatVanishesBeforeOkIsStillTheAnswer) {
  // The dialog reports what the operator chose; opening it is the cycle's
  // step, which reports the failure.
  PortDialogRig rig({"COM3"});
  TISP_RS& dialog = rig.Dialog();
  WhenShown(dialog, [&] {
    dialog.EKRS->Entry(1)->click();
    rig.serial.ports.clear();
    dialog.Bok->click();
  });
  PortOptions options;
  std::string port;
  ASSERT_TRUE(dialog.Choose(Scanning(), options, port));
  EXPECT_EQ(port, "COM3");
  EXPECT_FALSE(rig.serial.Open(port, SerialSettings{}));
}

// The port argument works both ways: its value on entry is preselected and the answer is written
// back to it. COM4 is unknown when the dialog is built, so it can be checked only because showing
// the dialog lists the ports again.
TEST(PortDialogChoose, OpensOnThePortItIsGiven) {
  PortDialogRig rig({"COM3"});
  TISP_RS& dialog = rig.Dialog();
  rig.serial.ports = {"COM3", "COM4"};  // plugged in after the dialog was built
  WhenShown(dialog, [&] {
    EXPECT_TRUE(dialog.EKRS->Entry(2)->isChecked());
    EXPECT_TRUE(dialog.Bok->isEnabled());
    QTest::keyClick(&dialog, Qt::Key_Return);  // OK is the default button
  });
  PortOptions options;
  std::string port = "COM4";
  ASSERT_TRUE(dialog.Choose(Scanning(), options, port));
  EXPECT_EQ(port, "COM4");
}

}  // namespace
}  // namespace isp::test
