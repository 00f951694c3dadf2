// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One cycle (one package tried on the connected device): its locals, the
// outcomes its phases end with, and the phases themselves.

#include <cstdint>
#include <string>
#include <vector>

#include "cycle/tool.h"
#include "devices/device_types.h"

namespace isp {

// How a phase ends; the driver's transitions table says where each one goes.
enum class Outcome {
  Continue,     // the next phase
  Finish,       // completion: restart the device
  RestartPass,  // the pass again from its restart step
  NewPass,      // a whole new pass
  RetryEntry,   // the ISP entry again
  Next,         // this device (or expander) is done
  Abort,        // the cycle returns at once
  ToConfirmation,  // a device that finished by itself: straight to the after-entry step
};

// The locals of one cycle; they live from its start to its return.
struct CycleLocals {
  bool LoadPackageFirst = true;
  bool NextHidFraming = false;
  bool DeferredSuccess = false;
  bool UpdatedEarlier = false;
  bool Verified = false;
  bool ProgrammingStarted = false;
  uint8_t EntryAttempts = 0;
  // Protection lifts and option-byte writes sent in this cycle.
  int RegisterWrites = 0;
  // Erase-and-write passes begun in this cycle.
  int WritePasses = 0;
  // What the identification of this pass read from the device.
  std::string DeviceRecord;                 // the version record of its program
  std::vector<uint8_t> DeviceIdentityBlock; // the 64 bytes it sent, when it sent them
};

struct Cycle {
  Tool& tool;
  CycleLocals locals;

  CycleState& State() { return tool.ctx.state; }
  const CycleState& State() const { return tool.ctx.state; }
  Link& GetLink() { return tool.link; }
  StatusSink& Status() { return tool.status; }
  uint16_t EffectiveType() const { return tool.link.EffectiveType(tool.ctx.state.DeviceType); }
  // What the device type of the pass does, looked up by its effective type.
  const DeviceTypeRow& Row() const { return TraitsFor(EffectiveType()); }
  bool StopRequested() const { return tool.ctx.state.StopRequest; }
};

// One cycle of the Program command.
void Programowanie(Tool& tool);

// The phases, in pass order.
Outcome LinkSelection(Cycle& cycle);       // the HID device or the COM port
Outcome ProgramChoice(Cycle& cycle);       // restart mode and the "Choose program" dialog
Outcome LoadPassPackage(Cycle& cycle);     // the package of this pass
Outcome PassSetup(Cycle& cycle);           // pass values, restart mode, card address
Outcome WaitForDevice(Cycle& cycle);       // a device that finishes its update by itself
Outcome OpenPortAndInstruct(Cycle& cycle); // the port at 115200 and the operator's instruction
Outcome IspEntry(Cycle& cycle);            // the entry route of the effective type
Outcome AfterEntry(Cycle& cycle);          // judges the entry; retries 30199 once
Outcome ConfirmAndIdentify(Cycle& cycle);  // ready word, speed, identification, version read
Outcome CheckAndDecide(Cycle& cycle);      // compatibility, "the same" or update
Outcome EraseWriteVerify(Cycle& cycle);    // the programming itself
Outcome FinishPass(Cycle& cycle);          // restart, success, defaults, serial numbers
Outcome NextDevice(Cycle& cycle);          // expander iteration; Abort ends the cycle
Outcome ReportNeededUpdate(Cycle& cycle);  // check only: the update it would make; Finish

// The device's and the package's version texts, padded to one length, as the
// results of the current line and of "Program version in file".
void ShowBothVersions(Cycle& cycle);

// A device that finished an update verified in an earlier pass by itself:
// the success message and the exit code of an update, as a concluded pass has.
void ConcludeFinishedAlone(Cycle& cycle);

// The cycle asks for the end of the program (FULLAUTO failures, AUTO success).
void RequestTermination(Cycle& cycle);

}  // namespace isp
