// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Another process that holds a history file's write lock: it opens the file,
// begins a write transaction and waits until the test lets go (at most 30 s).

#include <sqlite3.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace isp::test {

class HeldHistoryLock {
 public:
  // `sql` runs inside BEGIN IMMEDIATE and takes the lock.
  HeldHistoryLock(const std::filesystem::path& file, const std::string& sql) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    holder_ = ::fork();
    if (holder_ == 0) {
      ::close(release[1]);
      ::close(ready[0]);
      sqlite3* db = nullptr;
      sqlite3_open(file.c_str(), &db);
      const std::string transaction = "BEGIN IMMEDIATE; " + sql;
      const bool locked = sqlite3_exec(db, transaction.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
      const char byte = locked ? 'L' : 'F';
      (void)!::write(ready[1], &byte, 1);
      struct timeval limit {30, 0};
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(release[0], &fds);
      ::select(release[0] + 1, &fds, nullptr, nullptr, &limit);
      ::_exit(0);
    }
    ::close(release[0]);
    ::close(ready[1]);
    release_ = release[1];
    char byte = 0;
    locked_ = holder_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 'L';
    ::close(ready[0]);
  }
  ~HeldHistoryLock() { Release(); }
  HeldHistoryLock(const HeldHistoryLock&) = delete;
  HeldHistoryLock& operator=(const HeldHistoryLock&) = delete;

  bool Locked() const { return locked_; }

  // Ends the holder's transaction and waits for it to go.
  void Release() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (holder_ > 0) ::waitpid(holder_, nullptr, 0);
    holder_ = -1;
  }

 private:
  pid_t holder_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

}  // namespace isp::test
