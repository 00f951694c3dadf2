// Waiting for a device that finishes its own update after the restart: it
// tells so on the line, or comes back as a serial port.

#include <string>

#include "cycle/cycle.h"
#include "cycle/cycle_sets.h"

namespace isp {
namespace {

constexpr TypeRange kOpenAt115200[] = {
    {26, 26}, {102, 102}, {119, 125}, {136, 136}, {146, 148}, {150, 150}, {152, 153}, {157, 158}, {160, 160},
};
constexpr TypeRange kOpenAt19200[] = {{29, 30}, {37, 37}, {42, 42}, {99, 99}, {135, 135}, {140, 140}};
constexpr TypeRange kSaysRun[] = {{102, 102}, {119, 125}, {136, 136}, {150, 150}};
constexpr TypeRange kSaysPrompt[] = {{29, 30}, {37, 37}, {42, 42}, {135, 135}, {140, 140}};
constexpr TypeRange kSaysReady[] = {
    {26, 26}, {99, 99}, {146, 148}, {152, 153}, {157, 158}, {160, 160},
};
constexpr TypeRange kUsbDevices[] = {{100, 100}, {105, 105}, {131, 131}, {144, 144}, {154, 154}};

struct WaitLength {
  TypeRange types[6];
  uint32_t ms;
};
// The last rule that applies wins.
constexpr WaitLength kWaitLengths[] = {
    {{{29, 30}, {37, 37}, {42, 42}, {0, 0}, {0, 0}, {0, 0}}, 45000},
    {{{26, 26}, {99, 100}, {105, 105}, {146, 148}, {152, 153}, {157, 158}}, 32000},
    {{{160, 160}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, 50000},
    {{{131, 131}, {144, 144}, {154, 154}, {0, 0}, {0, 0}, {0, 0}}, 90000},
};
constexpr uint32_t kDefaultWaitMs = 75000;
constexpr uint8_t kDone = 255;

uint32_t WaitLengthFor(uint16_t type) {
  uint32_t ms = kDefaultWaitMs;
  for (const WaitLength& rule : kWaitLengths) {
    if (InRanges(rule.types, type)) ms = rule.ms;
  }
  return ms;
}

void KeepTail(std::string& tail, uint8_t b) {
  tail.push_back(static_cast<char>(b));
  if (tail.size() > 3) tail.erase(0, tail.size() - 3);
}

}  // namespace

Outcome WaitForDevice(Cycle& cycle) {
  CycleState& state = cycle.State();
  const uint16_t type = state.DeviceType;
  if (!state.FinishWait || type == 138 || type == 159) return Outcome::Continue;
  Link& link = cycle.GetLink();
  cycle.Status().Add("Waiting for end of programming");
  if (InRanges(kOpenAt115200, type)) link.RSinit(1, 'N');
  if (InRanges(kOpenAt19200, type)) link.RSinit(6, 'N');
  state.ProgressTotal = WaitLengthFor(type);
  state.Countdown = state.ProgressTotal;
  std::string tail;
  uint8_t w = 0;
  while (w < 6) {
    cycle.Status().Progress(state.ProgressTotal - state.Countdown, state.ProgressTotal, 1);
    link.PumpStep();
    uint8_t b = 0;
    if (InRanges(kSaysRun, type)) {
      if (link.RSread(b)) KeepTail(tail, b);
      if (tail == "run") w = kDone;
    } else if (InRanges(kSaysPrompt, type)) {
      if (link.RSread(b) && b == '?') w = kDone;
    } else if (InRanges(kSaysReady, type)) {
      state.RestartMode = true;
      if (link.ReceiveByte(b)) KeepTail(tail, b);
      if (tail == "rdy") {
        state.FirstWait = false;
        w = kDone;
      }
    } else if (InRanges(kUsbDevices, type)) {
      // USB devices come back through the USB link, which tells the cycle.
    } else {
      // A device that comes back as a USB serial port after its restart.
      w = link.SelectedPortExists() ? static_cast<uint8_t>(w + 1) : 0;
      link.Delay(250);
      if (w >= 4) {
        w = link.RSinit(1, 'N') ? static_cast<uint8_t>(w + 1) : 0;
        link.Delay(250);
      }
    }
    if (state.StopRequest) return Outcome::Abort;
  }
  cycle.Status().Status("ok", 4, 0);
  if (InRanges(kSaysPrompt, type)) return Outcome::ToConfirmation;
  if (IsIn(kSelfRestartTypes, type) && type != 116 && type != 160) {
    state.Countdown = 0;
    return Outcome::Next;
  }
  return Outcome::Continue;
}

}  // namespace isp
