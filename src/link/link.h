// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The device link: the one serial port component, the link framings, the
// receiver with its decoders, the waits and the stop request, the ISP command
// frame with its stream scrambler, the entry and defaults-restore handshakes
// and the secure messages. The program holds one Link for its whole life; it
// works on the cycle state and reaches the outside only through the seams.
// The state lives in parts, each of its own: the port component, the reply
// decoder, the USB channel, the pump's bookkeeping and what else ends a wait.
// Link runs the operations across them; the handshakes, the command frame and
// the secure messages keep their state in the cycle state.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/shared_values.h"
#include "devices/device_types.h"
#include "devices/line_rates.h"
#include "host/host.h"
#include "host/operator.h"
#include "host/serial_device.h"
#include "host/status_sink.h"
#include "link/hid_channel.h"
#include "link/link_observer.h"
#include "link/port_component.h"
#include "link/reply_decoder.h"
#include "link/wait_ends.h"
#include "link/wait_pump.h"
#include "packages/package_set.h"
#include "state/cycle_state.h"

namespace isp {

// The port dialog's options that change the framing.
struct LinkOptions {
  bool useRs485 = false;          // "Us&e RS-485" (CBrs485)
  bool directConnection = false;  // "&Direct connection" (CBdirectRS)
};

// The bus converter module connected directly: raw-framed.
inline constexpr uint16_t kDirectBusConverterType = 30199;

inline constexpr uint8_t kAcknowledge = 0x2B;  // "+"
inline constexpr uint8_t kIspPrompt = 0x3F;    // "?"
// How long an entry waits for the boot loader's prompt.
inline constexpr uint32_t kPromptWaitMs = 1200;
// Sends the device back to its program.
inline constexpr uint8_t kRestartCommand[] = {0xF4};

// Sizes of the port's and the receiver's buffers.

// Whether the operator can end a wait with Stop: never in an automatic run,
// nor in the write step of a device that does not write its memory itself
// (the whole window is locked then). Where nobody can, endless retries must
// end by themselves.
inline bool StopOffered(const CycleState& state, const DeviceTypeRow& row, bool writeStep) {
  return !state.AutoMode && !(writeStep && !row.Has(kWritesMemory));
}

// How EnterIsp appends to the entry key: the attempt's EntryWord, low byte
// first, or the attempt's speed byte after a pause.
enum class EntryMode : uint8_t { Word = 0, SpeedByte = 1 };

class Link {
 public:
  using HidSender = HidChannel::Sender;

  Link(CycleState& state, Host& host, SerialDevice& serial, Operator& op, StatusSink& status,
       const SharedValues& values, const PackageSet& packages);
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  CycleState& State() { return state_; }
  StatusSink& Status() { return status_; }
  LinkOptions& Options() { return options_; }
  // Who hears of key exchanges, repeats and time-outs; null: nobody.
  void SetObserver(LinkObserver* observer) { observer_ = observer != nullptr ? observer : &quietObserver_; }
  LinkObserver& Observer() { return *observer_; }
  const LinkOptions& Options() const { return options_; }

  // --- Serial port component --------------------------------------------------------

  // The port RSinit opens; empty when the none entry is chosen.
  void SelectPort(std::string name) { port_.Select(std::move(name)); }
  const std::string& SelectedPort() const { return port_.Selected(); }
  // Why the port did not open the last time, for the status line.
  std::string PortProblem() const { return port_.Problem(); }
  bool IsPortOpen() const { return port_.IsOpen(); }
  // Whether the system lists the selected port now.
  bool SelectedPortExists() { return port_.SelectedExists(); }
  std::size_t OutputCount() const { return port_.OutputCount(); }
  // Bytes written to the port, and waits made, since the link was made.
  uint64_t BytesSent() const { return port_.BytesSent(); }
  uint64_t Waits() const { return pump_.Waits(); }
  // The next wait sleeps through the wire time of the `sentBytes` just written
  // and of a reply of `replyBytes`, and `lateUs` more, without looking: the
  // reply cannot be whole sooner. It no longer applies once a byte is taken
  // before that wait. Serial ports only; USB reports come whole.
  void SleepThroughReply(std::size_t sentBytes, std::size_t replyBytes, uint32_t lateUs = 0);

  // Opens the named port at 115200 / divisor baud with the parity character,
  // closing any open port first; leaves DTR and RTS low. False when it cannot
  // be opened (divisor 0 included); the port is then closed.
  bool OpenPort(const std::string& name, uint16_t divisor, char parity);
  // Empties the output buffer and opens the selected port; raises DTR and RTS.
  bool RSinit(uint16_t divisor, char parity);
  void RSdone();
  // One received byte if one is waiting; never blocks.
  bool RSread(uint8_t& b);
  // Queues bytes, writing the buffer out whenever it holds 1024 bytes.
  void RSadd(std::span<const uint8_t> bytes);
  void RSflush();
  void RSwrite(std::span<const uint8_t> bytes);
  // Reads and discards input for `ms` milliseconds while handling events;
  // returns the elapsed milliseconds. With 0 it makes a single read attempt.
  uint16_t RSclear(uint16_t ms);
  void RSsetDTR();
  void RSclrDTR();
  void RSsetRTS();
  void RSclrRTS();

  // --- Frames -----------------------------------------------------------------------

  // 30199 for type 199 when the package set offers only the bus converter
  // among the bus modules and RS-485 is not chosen; the code itself otherwise.
  uint16_t EffectiveType(uint16_t code) const;
  // What the current device type does, looked up by its effective type.
  const DeviceTypeRow& Row() const { return TraitsFor(EffectiveType(state_.DeviceType)); }
  // Writes one message in the framing of DeviceType. A pause applies to raw
  // and bus frames: all but the last byte, `pause` ms of discarded input, the
  // last byte.
  void SendFrame(std::span<const uint8_t> message, uint16_t pause = 0);

  // --- Receive ----------------------------------------------------------------------

  // Moves at most one byte from the link through the family's decoder and
  // hands out at most one decoded byte. Never waits.
  bool ReceiveByte(uint8_t& b);
  // ReceiveByte for a wait that takes bytes in a loop of its own between two
  // pump steps: false once one input buffer's worth has been taken since the
  // last step, so that a line flooding faster than the bytes are taken still
  // brings the wait back to its step, its stop, its deadline and its countdown.
  bool ReceiveByteInStep(uint8_t& b);
  // Waits until the line has been silent for about 800 ms (or a stop), then
  // forgets every partial reply. A line that stays busy for five seconds
  // ends the cycle: GaveUp NeverQuiet and StopRequest; false then.
  bool DrainInput();
  // Bytes received in bus mode since the last bus frame was sent (up to 255).
  uint8_t ReplyByteCount() const { return decoder_.ReplyByteCount(); }

  // --- HID seam -------------------------------------------------------------------

  // Who sends SendCommand's commands for HID device types.
  void SetHidSender(HidSender sender) { hid_.SetSender(std::move(sender)); }
  // What every pump step runs after the events: the USB link's reports and notices.
  void SetHidPump(std::function<void()> pump) { hid_.SetPump(std::move(pump)); }
  // Fills the HID input buffer from its start (at most 1024 bytes) and sets
  // how many bytes ReceiveByte hands out from it.
  void DeliverHidInput(std::span<const uint8_t> bytes, int32_t bytesAvailable) {
    hid_.Deliver(bytes, bytesAvailable);
  }
  int32_t HidBytesAvailable() const { return hid_.Available(); }

  // --- Waits ------------------------------------------------------------------------

  // One step of every wait: handles events, advances Countdown by the ticks
  // elapsed (at most 100), turns an expired countdown into StopRequest, and
  // blocks for activity unless new input is waiting: until input, an event,
  // or the countdown reaching the threshold, at most 100 ms.
  void PumpStep();
  // The same, blocking at most wakeWithinMs: for loops that look at the
  // host's clock themselves.
  void PumpStep(uint32_t wakeWithinMs);
  // A step of a wait that only input, a stop or the deadline ends, such as
  // the wait for a technician: it sleeps up to the 100 ms cap whatever the
  // countdown, since no clock of its own is watched.
  void PumpStepForInput();
  // Pumps until `ms` have passed on Countdown or a stop is requested.
  void Delay(uint32_t ms);
  // Pumps and receives until a byte arrives, a stop is requested or Countdown
  // falls below `timedOutBelow`. A Countdown of 0 counts as below any bound
  // but 0: with 0 only a byte or a stop ends the wait.
  std::optional<uint8_t> AwaitByte(uint32_t timedOutBelow = kTimedOutBelow);
  // A running wait has timed out: the countdown fell below the bound. A
  // countdown of 0 is no time limit, so it never times out.
  bool TimedOut(uint32_t below = kTimedOutBelow) const {
    return state_.Countdown != 0 && state_.Countdown < below;
  }
  // Sends an ISP command until the device acknowledges it with "+": four
  // attempts, then "Error - try again ?" to the operator. True when acknowledged.
  bool SendAcked(std::span<const uint8_t> command, bool longCommand);
  // The timing command of the legacy families; nothing for the others. False
  // when the device never acknowledged it.
  bool SendTiming(uint16_t ticks);

  // --- Deadline of an unattended run ------------------------------------------------

  // From now on the run may take `seconds`. Once they have passed, every pump
  // step stops the run as the operator's Stop does (so a loop that clears the
  // stop after a time-out cannot undo it), and a status line says what the
  // run was waiting for.
  void ArmDeadline(uint32_t seconds) { ends_.ArmDeadline(seconds); }
  void DisarmDeadline() { ends_.DisarmDeadline(); }
  bool DeadlinePassed() const { return ends_.DeadlinePassed(); }
  // The device had been brought into ISP mode when the deadline passed.
  bool DeadlinePassedAfterReach() const { return ends_.DeadlinePassedAfterReach(); }
  // A wait without a time limit ends when the port hangs up (a port that hung
  // up cannot bring the device back); the cycle allows it where that holds.
  void SetHangUpEndsWait(bool on) { ends_.SetHangUpEndsWait(on); }
  // What the run waits for now, in words ("the announcement"); see WaitLabel.
  const std::string& WaitingFor() const { return ends_.WaitingFor(); }
  void SetWaitingFor(std::string what) { ends_.SetWaitingFor(std::move(what)); }

  // --- ISP commands -----------------------------------------------------------------

  // One ISP command: HID types to the HID sender, bus types bare in a bus
  // frame, the others in the ISP command frame. A command is at most 255 bytes.
  void SendCommand(std::span<const uint8_t> command);
  // One step of the stream scrambler; the identity while ScramblerOn is clear.
  uint8_t Scramble(uint8_t plain);
  // Hands the device a fresh stream key; leaves ScramblerOn set except for the
  // types that are never scrambled. True when the device acknowledged.
  bool KeyExchange();

  // --- Handshakes -------------------------------------------------------------------

  // Eight 0xFF bytes, the last one after 200 ms.
  void WakeUp();
  // Sends the entry key and hunts for the speed at which the boot loader
  // answers "?". True when "?" arrived. Leaves the port open.
  bool EnterIsp(std::span<const uint8_t> key, EntryMode mode);
  // Makes a device restore its default settings. True when it confirmed.
  // Closes the port at the end.
  bool RestoreDefaultsExchange();

  // --- Secure messages ----------------------------------------------------------------

  // One encrypted message with the transmit key; nothing for an oversized payload.
  void SecureSend(std::span<const uint8_t> payload);
  // The payload of the first valid reply within 1400 ms; empty after the
  // time-out or on a stop.
  std::vector<uint8_t> SecureReceive();

 private:
  // Serial port.
  void SendRaw(std::span<const uint8_t> message, uint16_t pause);

  // Receive.
  bool InputWaiting();
  // Takes every byte received so far and forgets it. Never waits.
  void ForgetReceived();
  bool ReceiveHidByte(uint8_t& b);

  // Waits.
  // The window's events, then what the USB link saw: its handlers run here.
  void ProcessEvents() {
    host_.ProcessEvents();
    hid_.Pump();
  }
  void Step(uint32_t wakeWithinMs, bool watchesClock);
  void WaitForActivity(uint32_t maxMs);
  bool AckAttempts(std::span<const uint8_t> command, bool longCommand, std::string& received);

  // Handshakes.
  bool AwaitPrompt();
  bool CollectLine(std::string& line, bool (*complete)(const std::string&));

  CycleState& state_;
  Host& host_;
  Operator& op_;
  StatusSink& status_;
  const SharedValues& values_;
  const PackageSet& packages_;
  LinkOptions options_;
  LinkObserver quietObserver_;
  LinkObserver* observer_ = &quietObserver_;

  PortComponent port_;
  WaitPump pump_;
  // The receiver: the serial decoders and the USB input.
  ReplyDecoder decoder_;
  HidChannel hid_;

  // The deadline, the hang-up rule and the words for the current wait.
  WaitEnds ends_;
};

// Names what the run waits for while it lives, and puts back the earlier
// words after it.
class WaitLabel {
 public:
  WaitLabel(Link& link, std::string what) : link_(link), previous_(link.WaitingFor()) {
    link_.SetWaitingFor(std::move(what));
  }
  ~WaitLabel() { link_.SetWaitingFor(std::move(previous_)); }
  WaitLabel(const WaitLabel&) = delete;
  WaitLabel& operator=(const WaitLabel&) = delete;

 private:
  Link& link_;
  std::string previous_;
};

}  // namespace isp
