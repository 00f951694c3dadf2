// SPDX-License-Identifier: GPL-2.0-or-later
// Every test gets a home folder of its own, so that a program it runs (isp
// writes its run log under $XDG_STATE_HOME, else ~/.local/state) never
// touches the files of the person running the tests, nor the system's port
// locks. The folder goes when the test ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace isp::test {
namespace {

class OwnHome : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    home_ = std::make_unique<TempDir>();
    const std::filesystem::path state = home_->path() / "state";
    std::filesystem::create_directories(state);
    // Qt makes a runtime folder in the temporary folder when none is named.
    const std::filesystem::path runtime = home_->path() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("HOME", home_->path().c_str(), 1);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The ports' lock files too: never the system's lock folder. A test that
    // looks at locks names its own folder.
    const std::filesystem::path locks = home_->path() / "locks";
    std::filesystem::create_directories(locks);
    setenv("ISP_LOCK_DIR", locks.c_str(), 1);
    // The other folders of the base-directory rules follow HOME.
    for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) unsetenv(name);
  }
  void OnTestEnd(const ::testing::TestInfo&) override { home_.reset(); }

 private:
  std::unique_ptr<TempDir> home_;
};

// Before main: the listener is in place whichever main the program has.
const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new OwnHome);
  return true;
}();

}  // namespace
}  // namespace isp::test
