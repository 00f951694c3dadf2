// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "net/endpoint_file.h"
#include "support/temp_dir.h"

namespace isp {
namespace {

struct EndpointLineCase {
  const char* name;
  std::string line;
  std::optional<Endpoint> endpoint;
};

TEST(EndpointLineTest, HostColonAndPort1To65535OrNothing) {
  const EndpointLineCase cases[] = {
      {"plain", "127.0.0.2:60790", Endpoint{"127.0.0.2", 60790}},
      {"ends at CR", "127.0.0.2:60790\r\nignored:1", Endpoint{"127.0.0.2", 60790}},
      {"ends at LF", "127.0.0.2:1\n", Endpoint{"127.0.0.2", 1}},
      {"highest port", "127.0.0.3:65535", Endpoint{"127.0.0.3", 65535}},
      {"first colon splits", "a:b:1", std::nullopt},
      {"colon first", ":60790", std::nullopt},
      {"port 0", "127.0.0.2:0", std::nullopt},
      {"port 65536", "127.0.0.2:65536", std::nullopt},
      {"port far too large", "127.0.0.2:99999999999999999999", std::nullopt},
      {"no colon", "127.0.0.2 60790", std::nullopt},
      {"no port", "127.0.0.2:", std::nullopt},
      {"sign", "127.0.0.2:+80", std::nullopt},
      {"blank after the port", "127.0.0.2:80 ", std::nullopt},
      {"empty", "", std::nullopt},
      // The line is cut after 255 characters: digits beyond them are not seen.
      {"port cut at character 255", std::string(250, 'h') + ":6079" + "0", Endpoint{std::string(250, 'h'), 6079}},
      {"colon past character 255", std::string(255, 'h') + ":1", std::nullopt},
      {"port within 255", std::string(249, 'h') + ":60790", Endpoint{std::string(249, 'h'), 60790}},
  };
  for (const EndpointLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseEndpointLine(c.line), c.endpoint);
  }
}

TEST(EndpointFileTest, ReadsTheFirstLineOnlyAndBoundsWhatItReads) {
  test::TempDir dir;
  const std::string path = dir.File("ISS.txt");
  EXPECT_EQ(ReadEndpointFile(path), std::nullopt);  // missing
  {
    std::ofstream(path) << "127.0.0.5:4242\n127.0.0.6:1\n";
  }
  EXPECT_EQ(ReadEndpointFile(path), (Endpoint{"127.0.0.5", 4242}));
  {
    // A 10 MB line: nothing but its first characters is read, and it names no port.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // No line end follows the port, so the sevens written next run on from 4242 and the number is
    // far above 65535.
    out << "127.0.0.5:4242";
    out << std::string(10 * 1024 * 1024, '7');
  }
  EXPECT_EQ(ReadEndpointFile(path), std::nullopt);
  EXPECT_EQ(ReadEndpointFile(dir.path().string()), std::nullopt);  // a folder, not a file
}

// Only the last path component is replaced; the folder is kept.
TEST(EndpointFileTest, LivesBesideTheExecutable) {
  EXPECT_EQ(EndpointFileBeside("/opt/isp/bin/isp"), "/opt/isp/bin/ISS.txt");
}

}  // namespace
}  // namespace isp
