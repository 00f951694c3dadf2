// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/main_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStatusBar>

#include "cycle/command_enabling.h"
#include "cycle/program_command.h"
#include "cycle/tool.h"
#include "link/keep_alive.h"
#include "packages/info_text.h"
#include "packages/package_loader.h"
#include "ui/fixed_font.h"
#include "ui/ui_text.h"
#include "ui/window_placement.h"

namespace isp {
namespace {

constexpr int kClientWidth = 688;
constexpr int kClientHeight = 318;
constexpr int kStatusBarHeight = 24;
constexpr int kPanel0Width = 456;
constexpr int kCaptionPixels = 15;
constexpr int kHidListPixels = 11;
constexpr auto kWindowCaption = "ISP";
constexpr auto kIdentification = "ISP firmware update tool";

struct PictureState {
  const char* picture;
  bool enabled;
};

// The pictures and enabled states of Open, Program, Stop and Info in each
// command state, and whether the window takes input (unchanged when empty).
struct CommandStateRow {
  CommandState state;
  PictureState open, program, stop, info;
  int input;  // 1 takes input, 0 takes none, -1 leaves it
};

// Only Idle turns input on and only Locked turns it off. CycleRunning leaves it alone, so Stop can
// still be clicked when a cycle starts from an idle window.
constexpr CommandStateRow kCommandStates[] = {
    {CommandState::Idle, {"II_open", false}, {"IA_prog", true}, {"II_stop", false}, {"IA_info", true}, 1},
    {CommandState::CycleRunning, {"II_open", false}, {"II_prog", false}, {"IA_stop", true}, {"II_info", false}, -1},
    {CommandState::Locked, {"II_open", false}, {"II_prog", false}, {"II_stop", false}, {"II_info", false}, 0},
};

void ApplyPicture(TEKImage* button, PictureState state) {
  if (state.enabled) {
    button->EKenable(state.picture);
  } else {
    button->EKdisable(state.picture);
  }
}

// The keys of the commands; each acts only when its picture is shown and enabled.
struct CommandKey {
  int key;
  Qt::KeyboardModifiers modifiers;
  // A pointer to member, because the table exists apart from any window; keyPressEvent applies it
  // to its own.
  TEKImage* TispFORM::*button;
};

const CommandKey kCommandKeys[] = {
    {Qt::Key_O, Qt::ControlModifier, &TispFORM::Iopen},
    {Qt::Key_P, Qt::ControlModifier, &TispFORM::Iprogram},
    {Qt::Key_Escape, Qt::NoModifier, &TispFORM::Istop},
    {Qt::Key_I, Qt::ControlModifier, &TispFORM::Iinfo},
};

}  // namespace

TispFORM::TispFORM(QWidget* parent) : QMainWindow(parent) {
  // The title bar buttons are named one by one; maximize is left out, in keeping with the fixed
  // size set below.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  auto* client = new QWidget(this);
  setCentralWidget(client);
  BuildControls(client);

  // The status bar: a fixed identification, then the chosen port or device.
  StatusPanel0 = new QLabel(QString::fromLatin1(kIdentification));
  StatusPanel0->setFixedWidth(kPanel0Width);
  StatusPanel1 = new QLabel(QStringLiteral(" "));
  for (QLabel* panel : {StatusPanel0, StatusPanel1}) panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  statusBar()->setSizeGripEnabled(false);
  statusBar()->setFixedHeight(kStatusBarHeight);
  statusBar()->addWidget(StatusPanel0);
  // The stretch of 1 gives this panel the width left beside the fixed one, at most 688 - 456 = 232
  // pixels.
  statusBar()->addWidget(StatusPanel1, 1);

  setFixedSize(kClientWidth, kClientHeight);

  // The status panel at the size the window reads it in.
  Info1->EKinit();
  Info1->SetFontPointSize(kStatusPanelPoints);
  // The step text comes padded to the panel's width; a title needs no padding.
  connect(Info1, &TEKStatus::ApplicationTitleChanged, this,
          [this](const QString& title) { setWindowTitle(title.trimmed()); });
  // Has to follow the connection above: a title change signalled earlier would not reach the
  // window's title bar.
  Info1->Title(kWindowCaption);
  Info1->Clear();

  ISP_INFO = new TISP_INFO(this);
  ISP_EXP = new TISP_EXP(this);
  ISP_EXP->setWindowTitle(QStringLiteral("Choose expanders to update"));

  ispTimer = new QTimer(this);
  ispTimer->setInterval(kKeepAliveIntervalMs);
  connect(ispTimer, &QTimer::timeout, this, &TispFORM::KeepAliveTimerTick);

  // Comes after setFixedSize, because the place is worked out from the window's size. Without a
  // screen the window is not moved.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(MainWindowPlace(screen->geometry().size(), frameGeometry().size()));
  }
}

void TispFORM::BuildControls(QWidget* client) {
  // A thin sunken border just outside the panel sets it off from the window.
  auto* panelBorder = new QFrame(client);
  panelBorder->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Starts one pixel left of and above the panel and is two pixels larger each way, so one pixel
  // shows on every side.
  panelBorder->setGeometry(7, 47, kDefaultPanelWidth + 2, kDefaultPanelHeight + 2);
  Info1 = new TEKStatus(client);
  Info1->setGeometry(8, 48, kDefaultPanelWidth, kDefaultPanelHeight);

  Lver = new QLabel(client);
  Lver->setGeometry(168, 7, 512, 33);
  Lver->setAlignment(Qt::AlignCenter);
  Lver->setAutoFillBackground(true);
  Lver->setFont(FixedFontPixels(kCaptionPixels, true));
  Lver->setTextFormat(Qt::PlainText);

  const struct {
    // A reference to the window's own pointer, so the loop below both creates the picture and
    // stores it in its member.
    TEKImage*& button;
    int left;
    const char* hint;
    const char* picture;
    void (TispFORM::*command)();
  } pictures[] = {
      {Iopen, 8, "Open file (Ctrl+O)", "II_open", &TispFORM::OpenCommand},
      {Iprogram, 48, "Program (Ctrl+P)", "II_prog", &TispFORM::ProgramCommand},
      {Istop, 88, "Stop (ESC)", "II_stop", &TispFORM::StopCommand},
      {Iinfo, 128, "Info (Ctrl+I)", "II_info", &TispFORM::InfoCommand},
  };
  for (const auto& p : pictures) {
    p.button = new TEKImage(client);
    p.button->move(p.left, 8);
    p.button->setToolTip(QString::fromLatin1(p.hint));
    // Each picture starts disabled and stays so until a command state enables it.
    p.button->EKdisable(p.picture);
    connect(p.button, &TEKImage::clicked, this, p.command);
  }
  Iopen->hide();
  Iinfo->hide();

  CBman = new QCheckBox(QStringLiteral("&Manual program select"), client);
  CBman->setGeometry(8, 256, 233, 17);
  CBdonotscan = new QCheckBox(QStringLiteral("Do &not scan COM ports"), client);
  CBdonotscan->setGeometry(8, 273, 233, 17);
  CBman->hide();
  CBdonotscan->hide();

  LBhiddevs = new QListWidget(client);
  LBhiddevs->setGeometry(88, 257, 593, 32);
  LBhiddevs->setFont(FixedFontPixels(kHidListPixels));
  LBhiddevs->setEnabled(false);
  LBhiddevs->hide();
  // Built after setGeometry, because its constructor keeps the list's geometry as the place it
  // grows from.
  hidList = new HidDeviceList(LBhiddevs);
}

// Passing null detaches the tool: the timer stops and the commands return early. The window does
// not own the tool, so detach it before it is destroyed.
void TispFORM::AttachTool(Tool* tool) {
  tool_ = tool;
  if (tool_ != nullptr) {
    ispTimer->start();
  } else {
    ispTimer->stop();
  }
}

void TispFORM::ShowPackageCaption(const QString& caption) {
  caption_ = caption;
  ShowCaptionLines();
}

void TispFORM::ShowNoPackages() {
  ShowPackageCaption(QStringLiteral("No firmware package is loaded."));
  // The installed tool is bare: a service department appends its packages to
  // a copy of it. The message covers the status bar until the window closes.
  statusBar()->showMessage(
      QStringLiteral("Firmware packages come in a service copy made with isp-pack append (see install.md)"));
  statusBar()->setToolTip(QStringLiteral(
      "This copy of isp carries no firmware packages. A service department appends them to a copy of "
      "the tool with isp-pack append; install.md in the tool's documentation says how."));
}

void TispFORM::ShowCaptionLines() {
  // A line wider than the label ends in an ellipsis; the whole text is its hint.
  const QFontMetrics metrics(Lver->font());
  // Leaves the width of one space free at either side. If a space is 9 pixels wide, a 512 pixel
  // label has room for 494.
  const int room = Lver->width() - 2 * metrics.horizontalAdvance(QLatin1Char(' '));
  // Each line is shortened by itself, so one long line does not cost the others their ends. The
  // full text stays in caption_.
  QStringList lines = caption_.split(QLatin1Char('\n'));
  bool cut = false;
  for (QString& line : lines) {
    const QString shown = metrics.elidedText(line, Qt::ElideRight, room);
    cut = cut || shown != line;
    line = shown;
  }
  Lver->setText(lines.join(QLatin1Char('\n')));
  // An empty hint also removes the one left by an earlier, longer caption.
  Lver->setToolTip(cut ? caption_ : QString());
}

void TispFORM::ApplyCommandState(CommandState state) {
  for (const CommandStateRow& row : kCommandStates) {
    // A state without a row in the table would change nothing.
    if (row.state != state) continue;
    ApplyPicture(Iopen, row.open);
    ApplyPicture(Iprogram, row.program);
    ApplyPicture(Istop, row.stop);
    ApplyPicture(Iinfo, row.info);
    if (row.input >= 0) SetInputEnabled(row.input == 1);
  }
}

void TispFORM::SetInputEnabled(bool enabled) {
  inputEnabled_ = enabled;
  // No greying: the window shows what it shows, it only ignores the operator.
  centralWidget()->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
  // A hidden list is left disabled; HidDeviceList::Show enables it when it appears.
  if (!LBhiddevs->isHidden()) LBhiddevs->setEnabled(enabled);
}

void TispFORM::SetOptionBoxesVisible(bool manualProgramSelect, bool doNotScan) {
  CBman->setVisible(manualProgramSelect);
  CBdonotscan->setVisible(doNotScan);
}

void TispFORM::SetPortPanel(const QString& text) { StatusPanel1->setText(text); }

void TispFORM::BringToFront() {
  // Without a screen there is no front to come to.
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) return;
  // Window managers may ignore a bare request to raise or activate. Minimizing first makes the
  // restore a real change of state.
  showMinimized();
  showNormal();
  raise();
  activateWindow();
}

void TispFORM::OpenCommand() {
  if (tool_ == nullptr) return;
  AllDisable(*tool_, true);
  PackageContext packages = tool_->ctx.Packages();
  const LoadOutcome outcome = OpenFile(packages);
  // The commands are enabled again whatever the outcome, and before a termination request is made.
  AllEnable(*tool_, false);
  if (outcome == LoadOutcome::EndProgram) tool_->ctx.controls.RequestTermination();
}

void TispFORM::ProgramCommand() {
  if (tool_ != nullptr) IprogramClick(*tool_);
}

// Only sets fields in the shared cycle state and returns; it does not wait for the cycle to end.
void TispFORM::StopCommand() {
  if (tool_ == nullptr) return;
  CycleState& state = tool_->ctx.state;
  state.Countdown = 0;
  state.StopRequest = true;
  state.UserStop = true;
}

void TispFORM::InfoCommand() {
  if (tool_ == nullptr) return;
  const IspContext& ctx = tool_->ctx;
  ISP_INFO->Fill(BuildInfoText(ctx.packageSet.CaptionList, ctx.image));
  AllDisable(*tool_, true);
  // Blocks until the Info window is closed, but its nested event loop still delivers the timer's
  // ticks, so the keep-alive goes on meanwhile.
  ISP_INFO->exec();
  AllEnable(*tool_, false);
}

void TispFORM::KeepAliveTimerTick() {
  if (tool_ != nullptr) KeepAliveTick(tool_->link, tool_->host);
}

// Idle allows closing. CycleRunning refuses it through the enabled Stop picture, and Locked
// refuses it through the input flag although Stop is disabled.
bool TispFORM::CloseRefused() const { return !inputEnabled_ || Istop->isEnabled(); }

void TispFORM::keyPressEvent(QKeyEvent* event) {
  for (const CommandKey& command : kCommandKeys) {
    // The modifiers must match exactly: Ctrl+Shift+P does not start programming.
    if (event->key() != command.key || event->modifiers() != command.modifiers) continue;
    TEKImage* button = this->*command.button;
    // Goes through the picture's click, so key and mouse share one path. Open and Info start
    // hidden, so their keys do nothing until those pictures are shown.
    if (inputEnabled_ && !button->isHidden() && button->isEnabled()) button->click();
    // A command key is used up even when its command cannot run now.
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TispFORM::closeEvent(QCloseEvent* event) {
  if (CloseRefused()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace isp
