// SPDX-License-Identifier: GPL-2.0-or-later
// isp-devsim: one simulated device on a pseudo-terminal, in real time, until
// SIGTERM or SIGINT (or until the device unplugs itself).

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "sim/bus_line.h"
#include "sim/device_factory.h"
#include "sim/devsim_options.h"
#include "sim/pty_front_end.h"

namespace {

// A command line that cannot be used, or a device that cannot be made from it, ends with this
// code; trouble with the terminal or with saving the memory ends with the other one.
constexpr int kUsageError = 2;
constexpr int kSystemError = 1;

// An ISP_COM_DIR that is set but empty counts as unset, since an empty path would put the alias in
// the working directory.
std::filesystem::path DefaultComDir() {
  const char* dir = std::getenv("ISP_COM_DIR");
  return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/dev");
}

// Goes to standard error because standard output carries the line with the terminal's path, which
// another program may be reading.
void PrintSummary(const isp::sim::SimulatedDevice& device, const isp::sim::PtyFrontEnd& line) {
  const isp::sim::DeviceCounters& c = device.Counters();
  std::cerr << "isp-devsim: frames " << c.framesAccepted << " (rejected " << c.framesRejected
            << "), acks " << c.acksSent << " (lost " << c.acksLost << "), erases " << c.erases
            << ", pages written " << c.pageWrites << ", page values " << c.pageRequests
            << ", entries " << c.entries << ", restarts " << c.restarts << ", announcements "
            << c.announcements << ", challenge lines " << c.challengeLines << ", card answers "
            << c.cardAnswers << ", serial records " << c.serialQueries << " (written "
            << c.serialWrites << "), updates finished alone " << c.selfUpdates
            << ", link frames " << device.Link().FramesTaken() << " (refused "
            << device.Link().FramesRefused() << "), port away " << device.Usb().Reenumerations()
            << " times, bytes heard " << line.BytesHeard() << " (at another rate " << line.BytesNotHeard()
            << "), replies lost " << line.RepliesLost() << "\n";
}

// Written whole to a temporary file and renamed, so a crash leaves the old memory.
bool SaveFlash(const isp::sim::SimulatedDevice& device, const std::filesystem::path& path) {
  // Beside the target, so both names lie in the same folder and the rename does not have to cross
  // file systems, which it cannot do.
  const std::filesystem::path temporary = path.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    const auto bytes = device.Flash().Bytes();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.good()) return false;
  }
  std::error_code error;
  // The overload with an error code reports a failure by value, so it comes back to the caller as
  // false and not as an exception.
  std::filesystem::rename(temporary, path, error);
  return !error;
}

void PrintBusSummary(const isp::sim::ExpanderBus& bus, const isp::sim::PtyFrontEnd& line) {
  std::cerr << "isp-devsim: bus frames " << bus.FramesHeard() << ", collisions " << bus.Collisions()
            << ", bytes heard " << line.BytesHeard() << "\n";
  for (const auto& expander : bus.Expanders()) {
    const isp::sim::DeviceCounters& c = expander->Device().Counters();
    std::cerr << "isp-devsim: expander " << expander->Address() << ": probes answered "
              << expander->ProbesAnswered() << ", identifications " << expander->Identifications()
              << ", erases " << c.erases << ", pages written " << c.pageWrites << ", restarts "
              << c.restarts << "\n";
  }
}

// Runs `device` on the pseudo-terminal until a stop signal; `done` runs after.
template <typename Done>
int RunOnTerminal(isp::sim::LineDevice& device, const isp::sim::PtyFrontEndOptions& options, Done done) {
  // The signals are taken by a thread of their own, which stops the front end.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Blocked before the waiter thread starts, because a new thread inherits the mask. With the
  // signals left open, their default action would end the process before the summary is printed
  // and the memory saved.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  try {
    isp::sim::PtyFrontEnd frontEnd(device, options);
    std::thread signalWaiter([&frontEnd, stopSignals] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      frontEnd.Stop();
    });
    std::string ready = frontEnd.TerminalPath();
    if (!options.aliasName.empty()) {
      ready += ' ';
      ready += (options.aliasDir / options.aliasName).string();
    }
    // The flush of std::endl matters: output to a pipe is otherwise held in a buffer, and a reader
    // waiting for the path would get nothing while the device runs.
    std::cout << ready << std::endl;
    frontEnd.Run();
    // Wake the waiter when the device ended the run by itself.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    // The waiter holds a reference to the front end, so it must have ended before the front end
    // leaves its scope at the end of this block.
    signalWaiter.join();
    // Called while the front end still exists, so its byte counts can be read; the result becomes
    // the exit code.
    return done(frontEnd);
  } catch (const std::system_error& error) {
    std::cerr << "isp-devsim: " << error.what() << "\n";
    return kSystemError;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace isp::sim;
  const std::vector<std::string> args(argv + 1, argv + argc);
  DevsimSettings settings = ParseDevsimArguments(args, DefaultComDir());
  // Help comes before the error check: `--help --bogus` leaves both set and prints the usage with
  // code 0.
  if (settings.help) {
    std::cout << DevsimUsage();
    return 0;
  }
  if (!settings.error.empty()) {
    std::cerr << "isp-devsim: " << settings.error << "\n" << DevsimUsage();
    return kUsageError;
  }
  if (!settings.bus.empty()) {
    ExpanderBus bus(BusOptions{std::move(settings.bus), 1000, 1});
    for (const auto& expander : bus.Expanders()) {
      if (!expander->HasDevice()) {
        std::cerr << "isp-devsim: expander " << expander->Address() << ": "
                  << CheckDeviceOptions(expander->Options().device) << "\n";
        return kUsageError;
      }
    }
    return RunOnTerminal(bus, settings.frontEnd, [&bus](const PtyFrontEnd& line) {
      PrintBusSummary(bus, line);
      return 0;
    });
  }
  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(settings.device);
  if (!device) {
    std::cerr << "isp-devsim: " << CheckDeviceOptions(settings.device) << "\n";
    return kUsageError;
  }
  return RunOnTerminal(*device, settings.frontEnd, [&](const PtyFrontEnd& line) {
    PrintSummary(*device, line);
    // The summary is already out at this point, so a failed save changes the exit code but loses
    // no counts.
    if (!settings.flashFile.empty() && !SaveFlash(*device, settings.flashFile)) {
      std::cerr << "isp-devsim: cannot write " << settings.flashFile << "\n";
      return kSystemError;
    }
    return 0;
  });
}
