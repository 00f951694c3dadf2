#include "sim/simulated_device.h"

#include <algorithm>

#include "sim/secure_entry.h"

namespace isp::sim {

namespace {

std::vector<std::vector<uint8_t>> PackagesOf(const DeviceOptions& options) {
  const FamilyInfo& info = GetFamilyInfo(options.family);
  std::vector<std::vector<uint8_t>> packages;
  if (options.program.size() == info.dataLength) packages.push_back(options.program);
  for (const std::vector<uint8_t>& known : options.knownPackages) {
    if (known.size() == info.dataLength) packages.push_back(known);
  }
  return packages;
}

std::optional<IdentityBytes> FallbackIdentity(const DeviceOptions& options) {
  if (options.identityBlock) return options.identityBlock;
  return DeviceIdentity::PackageBlock(GetFamilyInfo(options.family), options.program);
}

}  // namespace

SimulatedDevice::SimulatedDevice(DeviceOptions options)
    : options_(std::move(options)),
      values_(options_.values ? *options_.values : BuiltInSharedValues()),
      faults_(options_.faults),
      flash_(options_.family),
      identity_(PackagesOf(options_), FallbackIdentity(options_)),
      output_(faults_, counters_, options_.timing.turnaroundUs),
      bootLoader_(
          {options_, values_, flash_, identity_, output_, faults_, counters_},
          [this] { RunProgram(); },
          [this] {
            output_.Listen(options_.bootLoaderSettings);
            RunBootLoader(EntryStyle::Prompt, options_.timing.promptUs);
          }),
      firmware_({options_, values_, output_, counters_}, [this](uint64_t promptDelayUs) {
        RunBootLoader(EntryStyle::Prompt, promptDelayUs);
      }) {
  const std::size_t size = std::min(options_.program.size(), flash_.Bytes().size());
  flash_.Program(0, std::span<const uint8_t>(options_.program.data(), size));
  if (firmware_.Mode() == EntryMode::Secure) {
    secure_ = std::make_unique<SecureEntry>(
        values_, output_, counters_, options_.faults.seed,
        [this] { RunBootLoader(EntryStyle::Announce, options_.timing.promptUs); });
    firmware_.SetSecureListener([this](uint8_t byte) { secure_->OnByte(byte); });
  }
}

SimulatedDevice::~SimulatedDevice() = default;

void SimulatedDevice::Attach(DeviceLine& line) {
  output_.Attach(line);
  PowerCycle(options_.start);
}

void SimulatedDevice::PowerCycle(StartMode start) {
  output_.Speak();
  bootLoader_.Stop();
  firmware_.Stop();
  if (start == StartMode::BootLoader) {
    output_.Listen(options_.bootLoaderSettings);
    RunBootLoader(EntryStyle::Prompt, options_.timing.promptUs);
  } else {
    RunProgram();
  }
}

DeviceMode SimulatedDevice::Mode() const {
  return output_.Unplugged() ? DeviceMode::Unplugged : mode_;
}

void SimulatedDevice::RunProgram() {
  bootLoader_.Stop();
  mode_ = DeviceMode::NormalFirmware;
  if (secure_) secure_->Reset();
  firmware_.Start();
}

void SimulatedDevice::RunBootLoader(EntryStyle style, uint64_t promptDelayUs) {
  firmware_.Stop();
  mode_ = DeviceMode::BootLoader;
  bootLoader_.Enter(style, promptDelayUs);
}

void SimulatedDevice::OnByte(uint8_t byte) {
  if (output_.Unplugged()) return;
  if (mode_ == DeviceMode::BootLoader) {
    bootLoader_.OnByte(byte);
  } else if (mode_ == DeviceMode::NormalFirmware) {
    firmware_.OnByte(byte);
  }
}

}  // namespace isp::sim
