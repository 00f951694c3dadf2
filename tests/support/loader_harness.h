// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An IspContext over a stand-in executable, with a scripted operator and the
// main window's switches kept as plain data.

#include <string>
#include <vector>

#include "cycle/isp_context.h"
#include "host/plain_controls.h"
#include "support/package_files.h"
#include "support/scripted_operator.h"

namespace isp::test {

using RecordingControls = PlainControls;

struct LoaderHarness {
  explicit LoaderHarness(std::string exePath, std::vector<std::string> args = {},
                         std::string markerPath = {})
      : ctx(BuiltInSharedValues(), op, controls,
            PackageSources{std::move(exePath), std::move(args), std::move(markerPath)}) {
    // ReadFiles is left to ReadAll, so a test can still script op or adjust ctx.state first.
    ResetForProgramStart(ctx.state);
  }

  PackageContext Packages() { return ctx.Packages(); }
  LoadOutcome ReadAll() {
    PackageContext packages = Packages();
    return ReadFiles(packages);
  }
  LoadOutcome Open(std::string_view resource = {}, int32_t length = 0, uint16_t type = 0) {
    PackageContext packages = Packages();
    return OpenFile(packages, resource, length, type);
  }
  LoadOutcome OpenIndex(uint16_t index) {
    // The index stays in ctx.state after the call, so a later plain Open starts from it;
    // ChosenPackage is left alone.
    ctx.state.PackageIndex = index;
    return Open();
  }

  // op and controls must stay declared before ctx, whose constructor takes them.
  ScriptedOperator op;
  RecordingControls controls;
  IspContext ctx;
};

}  // namespace isp::test
