// SPDX-License-Identifier: GPL-2.0-or-later
#include "cycle/choose_port.h"

#include <string>

#include "devices/device_types.h"
#include "packages/service_marker.h"

namespace isp {
namespace {

// Only a set holding the bus converter as its one bus module offers RS-485.
bool OffersRs485(const PackageSet& set) {
  return set.HasFlag(kBusConverterType) && !set.AnyBusModuleFlagExceptConverter();
}

}  // namespace

bool DirectConnectionOffered(const Tool& tool) {
  const IspContext& ctx = tool.ctx;
  return TraitsFor(ctx.state.DeviceType).framing == Framing::XnRelay &&
         ServiceMarkerPresent(ctx.sources.serviceMarkerPath, ctx.values.serviceMarkerText);
}

void ApplyPortOptions(Tool& tool) {
  tool.link.Options().useRs485 = tool.ctx.portOptions.useRs485;
  tool.link.Options().directConnection = tool.ctx.portOptions.directConnection;
}

bool ChoosePort(Tool& tool) {
  if (!tool.link.SelectedPort().empty()) return true;
  IspContext& ctx = tool.ctx;
  const uint16_t type = ctx.state.DeviceType;
  PortOptions& options = ctx.portOptions;

  PortDialogOffer offer;
  const DeviceTypeRow& row = TraitsFor(tool.link.EffectiveType(type));
  offer.slowMode = row.Has(kSlowModeOffered);
  // A choice kept from an earlier dialog must not stay in force when this device does not offer
  // it.
  if (!offer.slowMode) options.slowMode = false;
  offer.restart = !row.Has(kSelfRestart);
  offer.useRs485 = OffersRs485(ctx.packageSet);
  if (!offer.useRs485) options.useRs485 = false;
  offer.directConnection = DirectConnectionOffered(tool);
  offer.scanPorts = !ctx.controls.DoNotScanPorts();

  std::string name;
  const bool ok = ctx.op.ChoosePortDialog(offer, options, name);
  // Drops whatever the dialog left in the name, so a cancel takes the empty-name path below.
  if (!ok) {
    options.slowMode = false;
    options.restart = false;
    ctx.controls.SetManualProgramSelect(false);
    name.clear();
  }
  tool.link.SelectPort(name);
  ApplyPortOptions(tool);
  // An empty name counts as a stop even when the dialog was accepted.
  if (name.empty()) {
    ctx.state.UserStop = true;
    return false;
  }
  return true;
}

}  // namespace isp
