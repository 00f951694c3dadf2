// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Running a built program as a script does, keeping both of its streams: the
// messages a person reads on standard error are part of what is tested.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/shell_run.h"

namespace isp::test {

struct ProcessStreams {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs `command` in the shell; standard error goes through a file beside the
// system's temporary files and is read back.
inline ProcessStreams RunCapturingStreams(const std::string& command) {
  static int serial = 0;
  const std::filesystem::path errFile =
      std::filesystem::temp_directory_path() /
      ("isp-stderr-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
  const ProcessResult run = RunShellLine("(" + command + ") 2>'" + errFile.string() + "'");
  ProcessStreams result;
  result.status = run.status;
  result.out = run.out;
  std::ifstream in(errFile, std::ios::binary);
  result.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::error_code ignored;
  std::filesystem::remove(errFile, ignored);
  return result;
}

}  // namespace isp::test
