// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An append-only text file kept below a size limit: when it has grown past
// the limit it is renamed to NAME.1 (NAME.1 to NAME.2, ...) and a fresh one
// begun. Several processes may write the same file: each line is one write
// under a lock on the folder, so lines never interleave and only one process
// rotates.
//
// Logging never makes a run fail: a folder that cannot be made, a file that
// cannot be opened or a write that fails (a full disk) gives one warning on
// the error stream, and the file is left alone from then on. The folder and
// the file must be the user's own: a link, a FIFO, a device, another user's
// file or a folder others can write is refused the same way, so nobody can
// steer the lines into a file of their choice. A lock held elsewhere past a
// few milliseconds is not waited for: the line goes out without it.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

namespace isp {

class LogFile {
 public:
  // `limit`: bytes after which the file is rotated; `kept`: how many old
  // files are kept beside it.
  LogFile(std::filesystem::path path, uint64_t limit, int kept, std::ostream& warnings);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends `line` and a line end. False once the file has failed.
  bool Append(std::string_view line);
  bool Failed() const { return failed_; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  bool Prepare();
  int Open();
  void Rotate();
  void Fail(std::string_view what, const std::filesystem::path& subject, std::string_view why);

  std::filesystem::path path_;
  std::string name_;
  uint64_t limit_;
  int kept_;
  std::ostream& warnings_;
  int folderFd_ = -1;  // the lock
  bool prepared_ = false;
  bool failed_ = false;
  bool lockWarned_ = false;
};

// The folder of the run log and the trace: $XDG_STATE_HOME/isp, else
// $HOME/.local/state/isp. Empty when neither names an absolute folder.
std::filesystem::path StateFolder(const char* xdgStateHome, const char* home);

}  // namespace isp
