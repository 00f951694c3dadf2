// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/history_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/history_setup.h"
#include "history/history_json.h"

namespace isp {
namespace {

// Neither file is ever opened through a link planted in its place.
constexpr int kAppend = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
constexpr int kRead = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string SpoolRecord(const std::filesystem::path& spool, const HistoryRecord& record) {
  const int fd = ::open(spool.c_str(), kAppend, 0600);
  if (fd < 0) return std::string("cannot open ") + spool.string() + ": " + std::strerror(errno);
  const bool written = WriteAll(fd, RecordJson(record) + "\n");
  const int error = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) return std::string("cannot write ") + spool.string() + ": " + std::strerror(error);
  return {};
}

void TakeSpooled(const std::filesystem::path& spool, const std::function<bool(const HistoryRecord&)>& keep) {
  const std::filesystem::path taken = spool.string() + "." + NewRecordId();
  if (::rename(spool.c_str(), taken.c_str()) != 0) return;  // none waiting (or another run took them)
  std::string text;
  const int fd = ::open(taken.c_str(), kRead);
  if (fd >= 0) {
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
  }
  std::vector<HistoryRecord> waiting;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (std::optional<HistoryRecord> record = RecordFromJson(std::string_view(text).substr(start, end - start))) {
      waiting.push_back(std::move(*record));
    }
    start = end + 1;
  }
  for (const HistoryRecord& record : waiting) {
    if (!keep(record)) SpoolRecord(spool, record);
  }
  ::unlink(taken.c_str());
}

}  // namespace isp
