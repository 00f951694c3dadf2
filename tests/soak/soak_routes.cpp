// SPDX-License-Identifier: GPL-2.0-or-later
#include "soak/soak_routes.h"

#include "devices/device_types.h"
#include "sim/device_routes.h"

namespace isp::test::soak {
namespace {

// The operator starts the boot loader soon: the tool waits for it anyway.
constexpr uint32_t kOperatorStartUs = 300'000;

// The program listens for the route's attempt (from 0) only: its line, key and word.
std::function<void(sim::DeviceOptions&)> ListensAtAttempt(uint8_t attempt) {
  return [attempt](sim::DeviceOptions& d) {
    d.firmwareSettings = sim::ProgramLineOf(sim::RouteOf(d.deviceType), attempt).value();
    d.listenAttempt = attempt;
  };
}

}  // namespace

const std::vector<SoakRoute>& SoakRoutes() {
  static const std::vector<SoakRoute> routes = {
      {"KeyAndWordPanel", 1, nullptr},
      // The program listens on its second line only: the tool must go on to it.
      {"KeyedOverRates", 49, ListensAtAttempt(1)},
      {"Tester", 17, nullptr},
      // Not at the first address: the tool must search the bus.
      {"AddressCard", 14, [](sim::DeviceOptions& d) { d.cardAddress = 2; }},
      {"MessageThenAnnouncement", 26, nullptr},
      {"BurstThenAnnouncement", 76, nullptr},
      {"HexLines", 24, nullptr},
      {"XnRelay", 94, nullptr},
      {"UsbReenumeration", 96, nullptr},
      {"OperatorStarted", 2, [](sim::DeviceOptions& d) { d.timing.serviceStartUs = kOperatorStartUs; }},
      // The third speed step only.
      {"SpeedSteps", 254, ListensAtAttempt(2)},
      // The fast message only, after the slow one went unanswered.
      {"EntryMessageAttempts", 140, ListensAtAttempt(1)},
      {"RawFraming", 27, nullptr},
  };
  return routes;
}

const SoakRoute* FindRoute(std::string_view name) {
  for (const SoakRoute& route : SoakRoutes()) {
    if (name == route.name) return &route;
  }
  return nullptr;
}

std::string_view ModeName(RunMode mode) { return mode == RunMode::Auto ? "AUTO" : "FULLAUTO"; }

Family SoakFamily(uint16_t type) { return TraitsFor(type).Has(kImageMark) ? Family::R960 : Family::P224; }

bool MetRestarted(uint16_t type, RunMode mode) {
  const DeviceTypeRow& row = TraitsFor(type);
  if (row.Has(kSelfRestart)) return true;
  return mode == RunMode::FullAuto && row.Has(kFullAutoRestart);
}

}  // namespace isp::test::soak
