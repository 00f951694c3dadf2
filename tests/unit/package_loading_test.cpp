// SPDX-License-Identifier: GPL-2.0-or-later
// Loading one package as the current one: identity, caption, the choose-device
// dialog, overwrite mode and read errors.

#include <gtest/gtest.h>

#include "packages/device_catalogue.h"
#include "packages/identity_block.h"
#include "support/loader_harness.h"

namespace isp::test {
namespace {

// Loads single packages from executables written on the spot and checks the state, the caption and
// the operator dialogs that result. Each test seals package data into containers, writes them into
// an executable and opens one by index or resource name through a LoaderHarness. Dialog answers
// are queued with Expect before the load that will ask for them. The device type comes from the
// identity block if that is intact, otherwise from the operator, and overwrite mode puts the last
// chosen type before the block.
constexpr std::string_view kChooseDevice = "Choose device";

class PackageLoading : public ::testing::Test {
 protected:
  // Writes to the same path on each call, so a second call within one test replaces the first
  // executable.
  std::string Exe(const std::vector<std::vector<uint8_t>>& containers) {
    std::string path = dir.File("isp");
    WriteExecutable(path, containers);
    return path;
  }
  TempDir dir;
};

// The index of `code` among the offered device types.
std::size_t ItemOf(uint16_t code) {
  // The position must be counted in the same list the dialog offers, since the operator's answer
  // is an index and not a type code. A code that isn't in the list gives the list's size, which is
  // no valid item.
  auto codes = KnownDeviceTypes(1, 512);
  return static_cast<std::size_t>(std::find(codes.begin(), codes.end(), code) - codes.begin());
}

TEST_F(PackageLoading, IdentityBlockNamesDeviceAndVersion) {
  LoaderHarness h(Exe({Seal(MakePackageData(Family::P448, Kind5(53, 1)))}));
  h.OpenIndex(1);
  EXPECT_EQ(h.ctx.state.DeviceType, 53);
  EXPECT_EQ(h.ctx.loader.LoadedType, 53);
  EXPECT_EQ(h.ctx.state.FileHardwareType, 53);
  EXPECT_EQ(h.ctx.state.FileLanguage, 1);
  EXPECT_EQ(h.ctx.state.ProcessorFamily, Family::P448);
  EXPECT_EQ(h.ctx.state.CardAddress, 255);
  EXPECT_EQ(h.controls.caption_, "Panel 53\r\n v1.23 2026-10-01 TEST");
  EXPECT_EQ(h.ctx.loader.LoadedFile, h.ctx.sources.executablePath);
}

TEST_F(PackageLoading, DamagedIdentityBlockAsksForTheDevice) {
  std::vector<uint8_t> data = MakePackageData(Family::P448, Kind5(53));
  // One flipped bit is enough: the block is still there, but its checksum no longer matches, so
  // its type 53 must not be used.
  data[*GetFamilyInfo(Family::P448).identityOffset + 10] ^= 0x01;  // breaks the checksum
  LoaderHarness h(Exe({Seal(data)}));
  h.op.Expect(kChooseDevice, ListChoice{true, std::nullopt});  // OK without a choice: asked again
  h.op.Expect(kChooseDevice, ListChoice{true, ItemOf(36)});
  h.OpenIndex(1);
  EXPECT_EQ(h.ctx.state.DeviceType, 36);
  EXPECT_EQ(h.ctx.loader.LastChosenType, 36);
  // The chosen type goes to DeviceType and LastChosenType, while LoadedType stays 0 because it
  // holds only what the package itself said.
  EXPECT_EQ(h.ctx.loader.LoadedType, 0);
  EXPECT_EQ(h.controls.caption_, "Module 36 (GM47)\r\n ???");
  ASSERT_FALSE(h.op.Log().empty());
  // The dialog's item carries the processor in a suffix; the caption for the same device leaves it
  // out.
  EXPECT_EQ(h.op.Log().back().items[ItemOf(36)], "Module 36 (GM47) (W78E365)");
}

TEST_F(PackageLoading, CancelledDeviceChoiceLeavesNoDevice) {
  LoaderHarness h(Exe({Seal(MakePackageData(Family::P448, std::nullopt))}));
  h.op.Expect(kChooseDevice, ListChoice{false, std::nullopt});
  h.OpenIndex(1);
  EXPECT_EQ(h.ctx.state.DeviceType, 0);
  EXPECT_EQ(h.controls.caption_, "");
  // Cancelling is no read error: the package stays current with index 1, only without a device.
  EXPECT_EQ(h.ctx.state.PackageIndex, 1);
}

// A fingerprint-family image without a block is known by its tail's fingerprint.
TEST_F(PackageLoading, FingerprintImageTakesVersionFromTable) {
  std::vector<uint8_t> data = MakePackageData(Family::F256, std::nullopt);
  auto tail = TailWithFingerprint(0x8F20, 7);  // 1.00, 12 MHz
  ASSERT_TRUE(tail.has_value());
  // The fingerprinted tail takes the place of the image's last 128 bytes.
  std::copy(tail->begin(), tail->end(), data.end() - 128);
  LoaderHarness h(Exe({Seal(data)}));
  h.op.Expect(kChooseDevice, ListChoice{true, ItemOf(255)});
  h.OpenIndex(1);
  // The first two characters of FileVersion are skipped here. The table's clock stays part of the
  // stored version, but the caption moves it into the device name and shows only 1.00 as the
  // version.
  EXPECT_EQ(h.ctx.state.FileVersion.substr(2), "1.00 12MHz");
  EXPECT_EQ(h.ctx.state.FileClockVariant, 0);
  EXPECT_EQ(h.controls.caption_, "Other 12MHz device\r\n v1.00");
}

// No dialog answer is queued, because the block alone must settle type, version and clock variant,
// without the fingerprint table.
TEST_F(PackageLoading, FingerprintImageWithBlockAtTheEndUsesTheBlock) {
  LoaderHarness h(Exe({Seal(MakePackageData(Family::F512, Kind3(19, "3.10")))}));
  h.OpenIndex(1);
  EXPECT_EQ(h.ctx.state.DeviceType, 19);
  EXPECT_EQ(h.ctx.state.FileClockVariant, 1);
  EXPECT_EQ(h.controls.caption_, "Keypad 19\r\n v3.10 2026-10-01 TEST");
}

// Older builds of the dual-modem module drive only the first modem.
TEST_F(PackageLoading, DualModemLabelFollowsTheBuildDate) {
  struct Case {
    const char* version;
    const char* date;
    const char* label;
  };
  // The version is looked at first and the date decides only for 1.13. So 1.12 stays with one
  // modem even when built in 2013, 1.14 has both even when dated 2011, and 1.13 changes between
  // 2012-02-28 and 2012-03-01.
  const Case cases[] = {
      {"1.12", "2012-02-28", "Module 27 (SIM300)"},
      {"1.13", "2012-02-28", "Module 27 (SIM300)"},
      {"1.13", "2012-03-01", "Module 27 (SIM300/SIM900)"},
      {"1.12", "2013-01-01", "Module 27 (SIM300)"},
      {"1.14", "2011-01-01", "Module 27 (SIM300/SIM900)"},
  };
  for (const Case& c : cases) {
    LoaderHarness h(Exe({Seal(MakePackageData(Family::R960, Kind3(27, c.version, c.date)))}));
    h.OpenIndex(1);
    EXPECT_EQ(h.controls.caption_.substr(0, h.controls.caption_.find('\r')), c.label)
        << c.version << " " << c.date;
  }
}

TEST_F(PackageLoading, OverwriteNeedsTheServiceMarker) {
  const std::string exe = Exe({Seal(MakePackageData(Family::P448, Kind5(53)))});
  const std::string marker = dir.File("test.cfg");
  const std::string& text = BuiltInSharedValues().serviceMarkerText;

  struct Case {
    const char* argument;
    std::optional<std::string> markerContent;
    bool overwrite;
  };
  // The argument matches in either letter case but must be the whole word, and the marker file
  // must hold exactly the expected text: one character more, or only its first eight, leaves the
  // mode off.
  const Case cases[] = {
      {"OverWrite", std::nullopt, false},
      {"overwrite", text, true},
      {"OVERWRITE", text + "x", false},
      {"OVERWRITE", text.substr(0, 8), false},
      {"OVERWRITEX", text, false},
  };
  for (const Case& c : cases) {
    // A marker left by the previous case would switch the mode on in a case that should have none.
    std::filesystem::remove(marker);
    if (c.markerContent) {
      WriteBytes(marker, std::vector<uint8_t>(c.markerContent->begin(), c.markerContent->end()));
    }
    LoaderHarness h(exe, {c.argument}, marker);
    // Differs from the 53 in the identity block, so the resulting DeviceType shows which of the
    // two sources was used.
    h.ctx.loader.LastChosenType = 54;
    h.OpenIndex(1);
    EXPECT_EQ(h.ctx.loader.OverwriteMode, c.overwrite) << c.argument;
    EXPECT_EQ(h.ctx.state.DeviceType, c.overwrite ? 54 : 53) << c.argument;
  }
}

TEST_F(PackageLoading, OverwriteWithoutEarlierChoiceAsks) {
  const std::string marker = dir.File("test.cfg");
  const std::string& text = BuiltInSharedValues().serviceMarkerText;
  WriteBytes(marker, std::vector<uint8_t>(text.begin(), text.end()));
  LoaderHarness h(Exe({Seal(MakePackageData(Family::P448, Kind5(53)))}), {"OVERWRITE"}, marker);
  // The block is intact and names 53, yet overwrite mode passes over it. With no earlier choice to
  // fall back on, the operator is asked, and the answer 2 wins.
  h.op.Expect(kChooseDevice, ListChoice{true, ItemOf(2)});
  h.OpenIndex(1);
  EXPECT_TRUE(h.ctx.loader.OverwriteMode);
  EXPECT_EQ(h.ctx.state.DeviceType, 2);
}

TEST_F(PackageLoading, DamagedContainerIsAReadError) {
  std::vector<uint8_t> container = Seal(MakePackageData(Family::P448, Kind5(53)));
  // Four check bytes end the container, so the fifth byte from the end is the last one of the
  // data.
  container[container.size() - 5] ^= 0x40;  // last data byte
  WriteRawExecutable(dir.File("isp"), {container});
  LoaderHarness h(dir.File("isp"));
  h.ctx.loader.LoadedFile = "earlier";
  h.OpenIndex(1);
  EXPECT_EQ(h.ctx.state.PackageIndex, 0);
  EXPECT_EQ(h.ctx.state.DeviceType, 0);
  EXPECT_EQ(h.controls.caption_, "File read error");
  EXPECT_EQ(h.ctx.state.ProcessorFamily, Family::P448);  // the length was known
  // A failed load must not claim the file as loaded; the earlier name stays.
  EXPECT_EQ(h.ctx.loader.LoadedFile, "earlier");
}

TEST_F(PackageLoading, MissingPackageIsSilent) {
  LoaderHarness h(Exe({Seal(MakePackageData(Family::P448, Kind5(53)))}));
  h.OpenIndex(1);
  h.OpenIndex(2);
  // An index past the last package only resets PackageIndex. Device and caption still show the
  // first package, with no error text.
  EXPECT_EQ(h.ctx.state.PackageIndex, 0);
  EXPECT_EQ(h.ctx.state.DeviceType, 53);  // unchanged
  EXPECT_EQ(h.controls.caption_, "Panel 53\r\n v1.23 2026-10-01 TEST");
}

TEST_F(PackageLoading, NamedResourceLoadsWithoutTouchingTheFile) {
  std::vector<uint8_t> container = Seal(MakePackageData(Family::F256, Kind3(12, "2.00")));
  const std::string path = dir.File("isp");
  WriteExecutable(path, {Seal(MakePackageData(Family::P448, Kind5(53)))}, {{"CMPAK2", container}});
  LoaderHarness h(path);
  h.OpenIndex(1);
  h.Open("CMPAK2", 32772);
  EXPECT_EQ(h.ctx.state.DeviceType, 12);
  EXPECT_EQ(h.ctx.state.ProcessorFamily, Family::F256);
  EXPECT_EQ(h.controls.caption_, "Module 12 (GM47)\r\n v2.00 2026-10-01 TEST");
  // A load by index records the executable's path here; a load from a resource empties it.
  EXPECT_EQ(h.ctx.loader.LoadedFile, "");
  EXPECT_EQ(h.ctx.state.CardAddress, 255);

  // Unlike an index that doesn't exist, a resource name that isn't found is reported as a read
  // error.
  h.Open("NOPE", 32772);
  EXPECT_EQ(h.controls.caption_, "File read error");
  EXPECT_EQ(h.ctx.state.PackageIndex, 0);
}

}  // namespace
}  // namespace isp::test
