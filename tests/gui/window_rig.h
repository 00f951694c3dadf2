// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main window wired to the core as the tool wires it, with a manual clock,
// a scripted serial device and a scripted operator in place of the outside.

#include "common/shared_values.h"
#include "cycle/isp_context.h"
#include "cycle/tool.h"
#include "link/link.h"
#include "net/permission.h"
#include "support/fake_link.h"
#include "support/scripted_operator.h"
#include "ui/main_window.h"
#include "ui/qt_controls.h"

namespace isp::test {

struct WindowRig {
  WindowRig() {
    form.AttachTool(&tool);
    link.SelectPort("COM1");
  }
  ~WindowRig() { form.AttachTool(nullptr); }

  SharedValues values = LinkTestValues();
  ManualClockHost host;
  FakeSerial serial{host};
  ScriptedOperator op;
  TispFORM form;
  QtControls controls{form};
  IspContext ctx{values, op, controls, PackageSources{}};
  Link link{ctx.state, host, serial, op, *form.Info1, values, ctx.packageSet};
  RefusingPermissionService permission;
  Tool tool{ctx, link, host, *form.Info1, permission};
};

}  // namespace isp::test
