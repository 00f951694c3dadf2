// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/normal_firmware.h"

#include "sim/address_card.h"
#include "sim/bare_key_entry.h"
#include "sim/burst_entry.h"
#include "sim/challenge_entry.h"
#include "sim/defaults_restore.h"
#include "sim/frame_entry.h"
#include "sim/key_entry.h"
#include "sim/message_entry.h"
#include "sim/operator_start.h"
#include "sim/secure_entry.h"
#include "sim/sequence_entry.h"
#include "sim/serial_record.h"
#include "sim/usb_message_entry.h"
#include "sim/wake_request_entry.h"

namespace isp::sim {

// A rate fixed by the route wins over the one heard, and parity is None whatever the line used
// before. A delay passed in wins even when it is 0, whereas a 0 in the route means not set and
// falls back to promptUs.
void ProgramContext::EnterAfterEntry(uint32_t heardBaud, std::optional<uint64_t> delayUs) const {
  ++counters.entries;
  const SerialSettings settings{route.answerBaud.value_or(heardBaud), Parity::None};
  const uint64_t routeDelayUs =
      route.answerDelayUs != 0 ? route.answerDelayUs : options.timing.promptUs;
  const uint64_t repeatUs = route.answerRepeats ? options.timing.greetingRepeatUs : 0;
  enterBootLoader(settings,
                  Greeting{route.answerStyle, delayUs.value_or(routeDelayUs), repeatUs});
}

// The mode is read from context_, not from the moved-from parameter, so context_ must stay
// declared before mode_. An entry set in the options overrides the route's.
NormalFirmware::NormalFirmware(ProgramContext context)
    : context_(std::move(context)), mode_(context_.options.entry.value_or(context_.route.entry)) {
  switch (mode_) {
    case EntryMode::KeyWord:
    case EntryMode::KeySpeed:
    case EntryMode::KeyOnly:
      // The parts keep a reference to this context_, which is why the program can't be copied.
      parts_.push_back(std::make_unique<KeyEntry>(context_, mode_));
      break;
    case EntryMode::Secure:
      // This part gets single pieces of the context and a callback; the callback reads the rate
      // when it runs, not when the part is built.
      parts_.push_back(std::make_unique<SecureEntry>(
          context_.values, context_.output, context_.counters, context_.options.faults.seed,
          [this] { context_.EnterAfterEntry(context_.output.Settings().baud); }));
      break;
    case EntryMode::Challenge:
      parts_.push_back(std::make_unique<ChallengeEntry>(context_));
      break;
    case EntryMode::EntryMessage:
      parts_.push_back(std::make_unique<MessageEntry>(context_));
      break;
    case EntryMode::AddressCard:
      parts_.push_back(std::make_unique<AddressCard>(context_));
      break;
    case EntryMode::BareKey:
      parts_.push_back(std::make_unique<BareKeyEntry>(context_));
      break;
    case EntryMode::Sequence:
      parts_.push_back(std::make_unique<SequenceEntry>(context_));
      break;
    case EntryMode::UsbMessage:
      parts_.push_back(std::make_unique<UsbMessageEntry>(context_));
      break;
    case EntryMode::ByOperator:
      parts_.push_back(std::make_unique<OperatorStart>(context_));
      break;
    case EntryMode::Burst:
      parts_.push_back(std::make_unique<BurstEntry>(context_));
      break;
    case EntryMode::WakeRequest:
      parts_.push_back(std::make_unique<WakeRequestEntry>(context_));
      break;
    case EntryMode::KeyFrame:
      parts_.push_back(std::make_unique<FrameEntry>(context_));
      break;
    // A program without an entry can still get the two parts below.
    case EntryMode::None:
      break;
  }
  if (context_.route.restoresDefaults)
    parts_.push_back(std::make_unique<DefaultsRestore>(context_));
  if (context_.route.keepsSerialRecord) parts_.push_back(std::make_unique<SerialRecord>(context_));
}

void NormalFirmware::Start() {
  active_ = true;
  // The line is set before the parts start, so a part that reads the settings in its own Start
  // sees the program's.
  context_.output.Listen(context_.options.firmwareSettings);
  for (const std::unique_ptr<ProgramPart>& part : parts_) part->Start();
}

void NormalFirmware::Stop() {
  // Cleared first, so that a Stop from within a part's OnByte ends the loop there before the next
  // part. The parts themselves stay in place, as that loop is still walking over them.
  active_ = false;
  for (const std::unique_ptr<ProgramPart>& part : parts_) part->Stop();
}

void NormalFirmware::OnByte(uint8_t byte) {
  for (const std::unique_ptr<ProgramPart>& part : parts_) {
    // A part may hand the line to the boot loader; the others hear no more.
    if (!active_) return;
    part->OnByte(byte);
  }
}

}  // namespace isp::sim
