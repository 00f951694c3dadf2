// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A PostgreSQL server of the system's package for the tests of one program:
// its own data folder in a temporary folder, listening on 127.0.0.1 only at a
// free port, run as an unprivileged user when the tests run as root (initdb
// and pg_ctl refuse root). A watchdog process stops it when the test program
// ends in any way, even killed, so no server outlives its tests.

#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/shell_run.h"

namespace isp::test {

class PostgresServer {
 public:
  static constexpr const char* kOwner = "owner";
  static constexpr const char* kOwnerPassword = "owner-secret";

  PostgresServer() {
    const std::optional<std::filesystem::path> bin = BinFolder();
    if (!bin) {
      error_ = "no PostgreSQL server under /usr/lib/postgresql (scripts/setup installs it)";
      return;
    }
    bin_ = *bin;
    std::random_device entropy;
    dir_ = std::filesystem::temp_directory_path() / ("isp-pg-" + std::to_string(entropy()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "pw") << kOwnerPassword << '\n';
    if (::geteuid() == 0) {
      // The server's user must own its folder and be able to reach it.
      const passwd* user = ::getpwnam("postgres");
      if (user == nullptr) user = ::getpwnam("nobody");
      if (user == nullptr) {
        error_ = "no unprivileged user to run the server as";
        return;
      }
      runAs_ = "runuser -u " + std::string(user->pw_name) + " -- ";
      std::filesystem::permissions(dir_, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_exec);
      if (::chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0 ||
          ::chown((dir_ / "pw").c_str(), user->pw_uid, user->pw_gid) != 0) {
        error_ = "cannot give the server's folder to its user";
        return;
      }
    }
    port_ = FreePort();
    const ProcessResult init = RunShellLine(
        runAs_ + Quote((bin_ / "initdb").string()) + " -D " + Quote(Data()) + " -U " + kOwner +
        " --auth=scram-sha-256 --pwfile=" + Quote((dir_ / "pw").string()) + " -E UTF8 --no-sync --no-instructions 2>&1");
    if (init.status != 0) {
      error_ = "initdb failed: " + init.out;
      return;
    }
    StartWatchdog();
    if (!Start()) return;
  }

  ~PostgresServer() {
    Stop();
    if (watchdogWrite_ >= 0) ::close(watchdogWrite_);
    if (watchdog_ > 0) ::waitpid(watchdog_, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  int Port() const { return port_; }

  // Starts the server again on its folder and port (after Stop).
  bool Start() {
    const ProcessResult started = RunShellLine(
        runAs_ + Quote((bin_ / "pg_ctl").string()) + " -D " + Quote(Data()) + " -l " + Quote((dir_ / "log").string()) +
        " -w -t 60 -o " + Quote("-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_.string() +
                                " -c fsync=off -c full_page_writes=off") +
        " start 2>&1");
    if (started.status != 0) {
      error_ = "pg_ctl start failed: " + started.out;
      return false;
    }
    running_ = true;
    return true;
  }

  void Stop() {
    if (!running_) return;
    RunShellLine(StopCommand() + " >/dev/null 2>&1");
    running_ = false;
  }

  // A URL for `user` on database `database` of this server.
  std::string Url(const std::string& user, const std::string& password, const std::string& database) const {
    return "postgresql://" + user + ":" + password + "@127.0.0.1:" + std::to_string(port_) + "/" + database;
  }
  std::string OwnerUrl(const std::string& database) const { return Url(kOwner, kOwnerPassword, database); }

  // Runs `sql` as the owner on `database`; the first value of the first row,
  // or "ERROR: ..." when it failed.
  std::string Sql(const std::string& sql, const std::string& database = "postgres") const {
    PGconn* conn = PQconnectdb(("host=127.0.0.1 port=" + std::to_string(port_) + " dbname=" + database +
                                " user=" + kOwner + " password=" + kOwnerPassword + " connect_timeout=10")
                                   .c_str());
    std::string answer;
    if (PQstatus(conn) != CONNECTION_OK) {
      answer = std::string("ERROR: ") + PQerrorMessage(conn);
    } else {
      PGresult* result = PQexec(conn, sql.c_str());
      const ExecStatusType status = PQresultStatus(result);
      if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) {
        answer = PQgetvalue(result, 0, 0);
      } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        answer = std::string("ERROR: ") + PQresultErrorMessage(result);
      }
      PQclear(result);
    }
    PQfinish(conn);
    return answer;
  }

  // A fresh database for one test.
  std::string NewDatabase() {
    const std::string name = "t" + std::to_string(++databases_);
    Sql("CREATE DATABASE " + name);
    return name;
  }

 private:
  static std::optional<std::filesystem::path> BinFolder() {
    std::error_code ec;
    std::optional<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      const std::filesystem::path bin = entry.path() / "bin";
      if (std::filesystem::exists(bin / "pg_ctl") && (!found || bin > *found)) found = bin;
    }
    return found;
  }

  // A port the kernel just gave out on loopback.
  static int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
  }

  std::string Data() const { return (dir_ / "data").string(); }
  std::string StopCommand() const {
    return runAs_ + Quote((bin_ / "pg_ctl").string()) + " -D " + Quote(Data()) + " -m immediate -w stop";
  }

  // A child that waits for the end of this process (its pipe closes, however
  // the process ends) and then stops the server.
  void StartWatchdog() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string command = StopCommand() + " >/dev/null 2>&1; rm -rf " + Quote(dir_.string());
    watchdog_ = ::fork();
    if (watchdog_ == 0) {
      ::close(fds[1]);
      char byte = 0;
      while (::read(fds[0], &byte, 1) > 0) {
      }
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[0]);
    watchdogWrite_ = fds[1];
  }

  std::filesystem::path bin_;
  std::filesystem::path dir_;
  std::string runAs_;
  std::string error_;
  int port_ = 0;
  bool running_ = false;
  int databases_ = 0;
  pid_t watchdog_ = -1;
  int watchdogWrite_ = -1;
};

}  // namespace isp::test
