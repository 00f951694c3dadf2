// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/simulated_device.h"

#include <algorithm>

namespace isp::sim {

namespace {

// Collects the images the identity may draw on, the device's own program first. An image whose
// size differs from the family's data length is left out, so the list can be empty.
std::vector<std::vector<uint8_t>> PackagesOf(const DeviceOptions& options) {
  const FamilyInfo& info = GetFamilyInfo(options.family);
  std::vector<std::vector<uint8_t>> packages;
  if (options.program.size() == info.dataLength) packages.push_back(options.program);
  for (const std::vector<uint8_t>& known : options.knownPackages) {
    if (known.size() == info.dataLength) packages.push_back(known);
  }
  return packages;
}

// An identity block given in the options wins; otherwise the block is looked for in the device's
// own program.
std::optional<IdentityBytes> FallbackIdentity(const DeviceOptions& options) {
  if (options.identityBlock) return options.identityBlock;
  return DeviceIdentity::PackageBlock(GetFamilyInfo(options.family), options.program);
}

// The route's framing; a relay connected around (direct connection) is no relay.
LinkSetup LinkSetupOf(const DeviceOptions& options, const SharedValues& values,
                      const DeviceRoute& route) {
  if (route.link == LinkFraming::XnRelay && options.directConnection) return {};
  LinkSetup setup{route.link, route.xnFlag, {}};
  // A device type without entry values keeps an empty relay message.
  if (const EntryValues* entry = FindEntryValues(values, options.deviceType)) {
    setup.relayMessage = entry->relayMessage;
  }
  return setup;
}

}  // namespace

SimulatedDevice::SimulatedDevice(DeviceOptions options)
    : options_(std::move(options)),
      values_(options_.values ? *options_.values : BuiltInSharedValues()),
      route_(RouteOf(options_.deviceType)),
      faults_(options_.faults),
      flash_(options_.family),
      identity_(PackagesOf(options_), FallbackIdentity(options_), options_.pageCountHeader),
      output_(faults_, counters_, options_.timing.turnaroundUs),
      bootLoader_(
          {options_, values_, flash_, identity_, output_, faults_, counters_},
          [this] { LeaveBootLoader(); },
          [this] {
            // The rate is set before the boot loader starts, so that its prompt goes out at the
            // boot loader's settings. The 0 means the prompt is not repeated.
            output_.Listen(options_.bootLoaderSettings);
            RunBootLoader(Greeting{EntryStyle::Prompt, options_.timing.promptUs, 0});
          }),
      firmware_({options_, values_, route_, output_, counters_,
                 [this](SerialSettings settings, Greeting greeting) {
                   EnterFromProgram(settings, greeting);
                 }}),
      link_(LinkSetupOf(options_, values_, route_), [this](uint8_t byte) { Hear(byte); }),
      usb_(options_, output_, link_) {
  // A program longer than the flash is cut to the flash size.
  const std::size_t size = std::min(options_.program.size(), flash_.Bytes().size());
  const std::optional<uint32_t> count =
      options_.pageCountHeader ? HeaderPageCount(flash_.Info(), options_.program) : std::nullopt;
  if (count) {
    // Its program as it keeps it: the pages below the count, then the header.
    flash_.Program(0, std::span<const uint8_t>(options_.program.data(), std::size_t{*count} * kPageSize));
    // The header moves from its fixed place in the image to the page right after the counted ones:
    // with a count of 3, pages 0 to 2 hold the program and page 3 the header.
    flash_.Program(std::size_t{*count} * kPageSize,
                   std::span<const uint8_t>(options_.program.data() + kHeaderPageOffset, kPageSize));
  } else {
    flash_.Program(0, std::span<const uint8_t>(options_.program.data(), size));
  }
}

SimulatedDevice::~SimulatedDevice() = default;

void SimulatedDevice::Attach(DeviceLine& line) {
  // The order matters: PowerCycle may greet at once, and the greeting leaves through output_,
  // which in turn needs the attached link.
  link_.Attach(line);
  output_.Attach(link_);
  PowerCycle(options_.start);
}

void SimulatedDevice::PowerCycle(StartMode start) {
  // Voids the pending steps of FinishUpdateAlone, which compare this number before they act;
  // without it an update begun before the power cycle would still switch modes after it.
  ++powerSession_;
  output_.Speak();
  bootLoader_.Stop();
  firmware_.Stop();
  if (start == StartMode::BootLoader) {
    output_.Listen(options_.bootLoaderSettings);
    RunBootLoader(SwitchOnGreeting());
  } else {
    RunProgram();
  }
}

Greeting SimulatedDevice::SwitchOnGreeting() const {
  const EntryStyle style = options_.greeting;
  // The tool may start listening late: an announcement comes again until it
  // hears the key exchange.
  const bool repeats = style == EntryStyle::Announce || style == EntryStyle::Announce2;
  const uint64_t repeatUs = repeats ? options_.timing.greetingRepeatUs : 0;
  return Greeting{style, options_.timing.promptUs, repeatUs};
}

DeviceMode SimulatedDevice::Mode() const {
  // Unplugging leaves mode_ as it was, so the output's state has to be asked first.
  return output_.Unplugged() ? DeviceMode::Unplugged : mode_;
}

void SimulatedDevice::RunProgram() {
  bootLoader_.Stop();
  mode_ = DeviceMode::NormalFirmware;
  firmware_.Start();
}

void SimulatedDevice::RunBootLoader(Greeting greeting) {
  firmware_.Stop();
  mode_ = DeviceMode::BootLoader;
  // LeaveBootLoader compares against this mark to tell whether this stay wrote pages: 40 at entry
  // and 52 on leaving means it did, 40 and 40 means it did not.
  pageWritesAtEntry_ = counters_.pageWrites;
  bootLoader_.Enter(greeting);
}

void SimulatedDevice::EnterFromProgram(SerialSettings settings, Greeting greeting) {
  firmware_.Stop();
  output_.ListenAfterOutput(settings);
  RunBootLoader(greeting);
  // Comes after the boot loader is running, so the device is already in its new mode when it
  // re-enumerates.
  if (route_.reenumerates) usb_.Reenumerate();
}

void SimulatedDevice::LeaveBootLoader() {
  const bool wrote = counters_.pageWrites > pageWritesAtEntry_;
  // A visit that wrote nothing has no update to finish, so even a device that finishes updates
  // itself goes straight back to its program.
  if (route_.finishesUpdateItself && wrote) {
    FinishUpdateAlone();
  } else {
    RunProgram();
    if (route_.reenumerates) usb_.Reenumerate();
  }
}

void SimulatedDevice::FinishUpdateAlone() {
  // Deaf while it copies the new program into place; then it says its word,
  // if it has one, and its program runs or its boot loader greets as at
  // switch-on until the tool speaks.
  bootLoader_.Stop();
  firmware_.Stop();
  // In this mode Hear and HearCommand match no branch, so whatever the tool sends is dropped.
  mode_ = DeviceMode::Off;
  const uint64_t session = powerSession_;
  output_.After(options_.timing.selfUpdateUs, [this, session] {
    if (session != powerSession_) return;
    ++counters_.selfUpdates;
    if (!route_.finishWord.empty()) {
      // The finish word has a rate of its own; the boot loader's settings are put back below if
      // the boot loader runs next.
      output_.Listen({route_.finishWordBaud, Parity::None});
      output_.Send(std::span<const uint8_t>(
          reinterpret_cast<const uint8_t*>(route_.finishWord.data()), route_.finishWord.size()));
    }
    output_.After(
        0,
        [this, session] {
          // Checked again because a power cycle can fall between the word and this step.
          if (session != powerSession_) return;
          if (route_.finishRunsProgram) {
            RunProgram();
            return;
          }
          output_.Listen(options_.bootLoaderSettings);
          // No delay before the first greeting, and the repeat time is passed for any greeting
          // style, unlike in SwitchOnGreeting.
          RunBootLoader(Greeting{options_.greeting, 0, options_.timing.greetingRepeatUs});
        },
        true);
  });
}

void SimulatedDevice::OnByte(uint8_t byte) { link_.FromTool(byte); }

void SimulatedDevice::HearCommand(std::span<const uint8_t> command) {
  // Whole commands skip the link and its framing; outside the boot loader they are ignored.
  if (mode_ == DeviceMode::BootLoader) bootLoader_.OnWholeCommand(command);
}

// Receives each byte the link has unwrapped. The mode is looked up per byte, so if one byte makes
// the device change modes, the next already goes to the other program.
void SimulatedDevice::Hear(uint8_t byte) {
  if (output_.Unplugged()) return;
  if (mode_ == DeviceMode::BootLoader) {
    bootLoader_.OnByte(byte);
  } else if (mode_ == DeviceMode::NormalFirmware) {
    firmware_.OnByte(byte);
  }
}

}  // namespace isp::sim
