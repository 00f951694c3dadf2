// Draws the pictures of the user guide: the main window idle and in the middle
// of a cycle, the port dialog and the Info window, each as the operator sees
// it. Run: isp-screenshots docs/screenshots

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "packages/info_text.h"
#include "packages/program_image.h"
#include "ui/main_window.h"
#include "ui/port_dialog.h"
#include "ui/qt_controls.h"
#include "ui/qt_host.h"

namespace {

using namespace isp;

// A machine with a few serial ports, one of them in use by another program.
class ExampleSerial : public SerialDevice {
 public:
  // Every name but the busy one opens, listed or not. A refused open also leaves the device
  // closed, so the dialog's scan shows ttyS0 as unusable.
  bool Open(const std::string& name, SerialSettings) override {
    open_ = busy_.count(name) == 0;
    return open_;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  std::size_t Read(std::span<uint8_t>) override { return 0; }
  // Succeeds while a port is open and drops the bytes; Read has nothing to give back, so no
  // conversation with a device can start.
  bool Write(std::span<const uint8_t>) override { return open_; }
  void SetDtr(bool) override {}
  void SetRts(bool) override {}
  std::vector<std::string> ListPorts() override { return {"ttyUSB0", "COM3", "ttyS0", "COM1", "COM12"}; }

 private:
  std::set<std::string> busy_{"ttyS0"};
  bool open_ = false;
};

const char* const kCaption = "Panel 53\r\n v1.23 2026-10-01 Panel 53 ENGLISH";

// Draws the widget into a picture itself, so no screen is needed. The format follows from the file
// name's ending. A failed save is printed and returned, not fatal.
bool Save(QWidget& widget, const QString& path) {
  const bool saved = widget.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

void IdleWindow(TispFORM& form, QtControls& controls) {
  controls.ShowPackageCaption(kCaption);
  controls.SetCommandState(CommandState::Idle);
  controls.SetInfoButtonVisible(true);
  controls.SetOptionBoxesVisible(true, true);
  controls.SetPortPanel(" ");
  form.Info1->Clear();
}

// Builds on the window left by IdleWindow. The status lines are cleared first, then written with
// the same calls as in a real cycle.
void CycleWindow(TispFORM& form, QtControls& controls) {
  controls.SetCommandState(CommandState::CycleRunning);
  controls.SetOptionBoxesVisible(false, false);
  controls.SetPortPanel(" COM3");
  TEKStatus& status = *form.Info1;
  status.Clear();
  const struct {
    const char* step;
    const char* result;
    int width;
    uint8_t attribute;
  } done[] = {
      {"Starting ISP mode", "ok", 4, 0},
      {"Increase RS speed", "ok", 4, 0},
      {"ISP module version", "5.12", 32, 0},
      {"Program version in hardware", "Panel 53 v1.21 2025-06-02 ENGLISH", 4, 0},
      {"Program version in file", "Panel 53 v1.23 2026-10-01 ENGLISH", 4, 0},
      {"SN", "SN = 0046271835", 0, kAttrIdentifier},
      {"Compare", "need update", 4, kAttrSuccess},
      {"Erasing", "ok", 4, 0},
      {"Blank checking", "ok", 4, 0},
  };
  // Add opens a step line and Status puts the result on that line, so the two calls must stay in
  // pairs and in this order.
  for (const auto& line : done) {
    status.Add(line.step);
    status.Status(line.result, line.width, line.attribute);
  }
  status.Add("Programming");
  // No Status follows, so this step stays unfinished: 201 of 448 is a little under 45 per cent,
  // and the rest of the line is drawn shaded.
  status.Progress(201, 448, 1);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform while the application object is built, so the variable must be set
  // before that. A value already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // Read after the application object is built, because Qt removes the arguments it recognises
  // itself from argv.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
  QDir().mkpath(out);
  bool ok = true;

  TispFORM form;
  QtControls controls(form);
  form.show();
  IdleWindow(form, controls);
  QApplication::processEvents();
  // Save stands on the left of && so that it runs even after an earlier failure; the remaining
  // pictures are still drawn, and ok stays false once it has been false.
  ok = Save(form, out + "/main-window-idle.png") && ok;

  CycleWindow(form, controls);
  QApplication::processEvents();
  ok = Save(form, out + "/main-window-programming.png") && ok;

  QtHost host;
  ExampleSerial serial;
  // Declared after the form, host and serial device it uses, and so destroyed before them.
  TISP_RS ports(serial, host, &form);
  PortDialogOffer offer;
  offer.slowMode = true;
  offer.restart = true;
  PortOptions options;
  std::string port = "COM3";
  // Choose does not return until the dialog closes, so the picture is taken from inside it, when
  // the scan is done and the entries show their final state. The reject then ends the dialog and
  // lets main go on.
  QObject::connect(
      &ports, &TISP_RS::Scanned, &ports,
      [&] {
        QApplication::processEvents();
        ok = Save(ports, out + "/port-dialog.png") && ok;
        ports.reject();
      },
      Qt::SingleShotConnection);
  ports.Choose(offer, options, port);

  const std::vector<std::string> packages = {"Keypad 81 v2.04 2026-09-14 Keypad 81 POLISH",
                                             "Module 27 (SIM300) v1.12 2012-02-28 GSM module",
                                             "Panel 53 v1.23 2026-10-01 Panel 53 ENGLISH"};
  const ProgramImage image;
  form.ISP_INFO->Fill(BuildInfoText(packages, image));
  form.ISP_INFO->show();
  QApplication::processEvents();
  ok = Save(*form.ISP_INFO, out + "/info-window.png") && ok;
  return ok ? 0 : 1;
}
