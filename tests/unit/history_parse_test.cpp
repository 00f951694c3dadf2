// SPDX-License-Identifier: GPL-2.0-or-later
// What `isp --history` and a factory's URL accept from the command line, and
// what they refuse: dates, filters, URLs, the masked URL of every message.

#include <gtest/gtest.h>

#include "app/dash_options.h"
#include "history/history_filter.h"
#include "history/history_query.h"
#include "history/history_url.h"

namespace isp {
namespace {

TEST(HistoryDate, ReadsTheFormsOfTheCommandLine) {
  struct Case {
    const char* text;
    const char* first;
    const char* after;  // what --until takes in
  };
  const Case cases[] = {
      {"2027-01-03", "2027-01-03T00:00:00.000Z", "2027-01-04T00:00:00.000Z"},
      {"2024-02-29", "2024-02-29T00:00:00.000Z", "2024-03-01T00:00:00.000Z"},
      {"2026-12-31", "2026-12-31T00:00:00.000Z", "2027-01-01T00:00:00.000Z"},
      {"2027-01-03T21:42", "2027-01-03T21:42:00.000Z", "2027-01-03T21:43:00.000Z"},
      {"2027-01-03T23:59:59Z", "2027-01-03T23:59:59.000Z", "2027-01-04T00:00:00.000Z"},
      {"2027-01-03 08:05:09", "2027-01-03T08:05:09.000Z", "2027-01-03T08:05:10.000Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseHistoryDate(c.text), c.first) << c.text;
    EXPECT_EQ(ParseHistoryDateEnd(c.text), c.after) << c.text;
  }
}

TEST(HistoryDate, RefusesWhatIsNoDate) {
  for (const char* text : {"", "2027", "2027-1-3", "2027-02-29", "2027-13-01", "2027-01-00", "0000-01-01",
                           "2027-01-03T24:00", "2027-01-03T12:60", "2027-01-03T12:00:60", "2027-01-03T1:00",
                           "2027-01-03X12:00", "2027-01-03T12:00:00.5", "yesterday", "2027-01-03ZZ",
                           "2027-01-03T12:00+01:00", "-2027-01-03", "2027-01-03\n"}) {
    EXPECT_FALSE(ParseHistoryDate(text)) << text;
    EXPECT_FALSE(ParseHistoryDateEnd(text)) << text;
  }
}

TEST(HistoryFilters, TakeTheirValuesAndLeaveTheRest) {
  const FilterParse parse = TakeHistoryFilters(
      {"--history", "--serial", "0046271835", "--type=53", "--port", "COM7", "--since", "2027-01-01", "--until=2027-01-02",
       "--result", "failed", "--limit", "10", "--json"});
  ASSERT_EQ(parse.error, "");
  EXPECT_EQ(parse.filter.serial, "0046271835");
  EXPECT_EQ(parse.filter.deviceType, 53);
  EXPECT_EQ(parse.filter.port, "COM7");
  EXPECT_EQ(parse.filter.since, "2027-01-01T00:00:00.000Z");
  EXPECT_EQ(parse.filter.until, "2027-01-03T00:00:00.000Z");
  EXPECT_EQ(parse.filter.result, "failed");
  EXPECT_EQ(parse.filter.limit, 10);
  EXPECT_EQ(parse.rest, (std::vector<std::string>{"--history", "--json"}));
}

TEST(HistoryFilters, RefuseBadValuesSayingWhatIsWanted) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--serial", "-1"}, "--serial wants a serial number (decimal digits), not \"-1\""},
      {{"--serial", "123456789012345678901"}, "--serial wants"},
      {{"--serial"}, "--serial wants a serial number (decimal digits)"},
      {{"--type", "65536"}, "--type wants a device type code from 1 to 65535"},
      {{"--type", "0x35"}, "--type wants"},
      {{"--port="}, "--port wants a port name"},
      {{"--result", "OK"}, "--result wants ok, failed or same"},
      {{"--limit", "99999999999"}, "--limit wants"},
      {{"--since", std::string("2027-01-01\x1b[2J")}, "not \"2027-01-01?[2J\""},
  };
  for (const auto& [args, says] : cases) {
    const FilterParse parse = TakeHistoryFilters(args);
    EXPECT_NE(parse.error.find(says), std::string::npos) << args[0] << ": " << parse.error;
  }
}

TEST(HistoryUrl, ReadsItsParts) {
  const HistoryUrlParse parse =
      ParseHistoryUrl("postgresql://station%2D7:p%40ss%2Fw:rd@127.0.0.1:5433/factory%20db?sslmode=require&application_name=line");
  ASSERT_TRUE(parse.url) << parse.error;
  EXPECT_EQ(parse.url->user, "station-7");
  EXPECT_EQ(parse.url->password, "p@ss/w:rd");
  EXPECT_EQ(parse.url->host, "127.0.0.1");
  EXPECT_EQ(parse.url->port, "5433");
  EXPECT_EQ(parse.url->database, "factory db");
  EXPECT_EQ(parse.url->settings,
            (std::vector<std::pair<std::string, std::string>>{{"sslmode", "require"}, {"application_name", "line"}}));
  const HistoryUrlParse v6 = ParseHistoryUrl("postgres://[::1]:6000/isp");
  ASSERT_TRUE(v6.url) << v6.error;
  EXPECT_EQ(v6.url->host, "::1");
  EXPECT_EQ(v6.url->port, "6000");
  EXPECT_FALSE(v6.url->hasPassword);
  const HistoryUrlParse plain = ParseHistoryUrl("postgresql://db.factory.example/isp");
  ASSERT_TRUE(plain.url) << plain.error;
  EXPECT_EQ(plain.url->host, "db.factory.example");
  EXPECT_EQ(plain.url->port, "");
}

TEST(HistoryUrl, RefusesWhatItWouldNotPassOnAndNeverQuotesThePassword) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"mysql://u:Sekr1t@127.0.0.1/x", "must begin with postgresql://"},
      {"postgresql://u:Sekr1t@/x", "names no host"},
      {"postgresql://u:Sekr1t@127.0.0.1:0/x", "port must be a number from 1 to 65535"},
      {"postgresql://u:Sekr1t@127.0.0.1:5432x/x", "port must be"},
      // A '/' of the password must be escaped: unescaped it ends the host part.
      {"postgresql://u:Sekr1t/x@127.0.0.1/x", "port must be"},
      {"postgresql://u:Sekr1t@[::1/x", "without its ']'"},
      {"postgresql://u:Sekr1t@host name/x", "host may hold"},
      {"postgresql://u:Sekr1t%zz@127.0.0.1/x", "broken %-escape"},
      {"postgresql://u%00:Sekr1t@127.0.0.1/x", "user name is not plain text"},
      {"postgresql://u:Sekr1t@127.0.0.1/x%0a", "database name is not plain text"},
      {"postgresql://u:Sekr1t@127.0.0.1/x?options=-c%20log_statement=all", "is not one the tool passes on"},
      {"postgresql://u:Sekr1t@127.0.0.1/x?host=factory-db.invalid", "is not one the tool passes on"},
      {"postgresql://u:Sekr1t@127.0.0.1/x#frag", "may not hold a '#'"},
      {"postgresql://u:pa?Sekr1t=x@127.0.0.1/x", "port must be"},
      {"postgresql://127.0.0.1/x?Sekr1t=x@y", "a '?' in the password must be written %3F"},
      {"postgresql://u:Sekr1t@127.0.0.1/" + std::string(5000, 'x'), "longer than 4096"},
  };
  for (const auto& [url, says] : cases) {
    const HistoryUrlParse parse = ParseHistoryUrl(url);
    EXPECT_FALSE(parse.url) << url;
    EXPECT_NE(parse.error.find(says), std::string::npos) << url << ": " << parse.error;
    EXPECT_EQ(parse.error.find("Sekr1t"), std::string::npos) << parse.error;
  }
}

TEST(HistoryUrl, TheMaskedUrlNeverShowsThePassword) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"postgresql://station:Sekr1t@127.0.0.1:5432/isp", "postgresql://station:****@127.0.0.1:5432/isp"},
      {"postgres://station@127.0.0.1/isp", "postgres://station@127.0.0.1/isp"},
      {"postgresql://127.0.0.1/isp", "postgresql://127.0.0.1/isp"},
      {"postgresql://u:Se@kr1t@127.0.0.1/isp", "postgresql://u:****@127.0.0.1/isp"},
      {"postgresql://u:Se/kr1t@127.0.0.1/isp", "postgresql://u:****@127.0.0.1/isp"},
      {"postgresql://u:Sekr1t@127.0.0.1/isp?application_name=a@b", "postgresql://u:****@b"},
      {"https://u:Sekr1t@host/", "(not a postgresql:// URL)"},
  };
  for (const auto& [url, shown] : cases) {
    EXPECT_EQ(MaskedUrl(url), shown) << url;
    EXPECT_EQ(MaskedUrl(url).find("kr1t"), std::string::npos) << url;
  }
}

TEST(HistoryUrl, LoopbackIsThe127NetworkAndOne) {
  for (const char* host : {"127.0.0.1", "127.255.0.9", "::1"}) EXPECT_TRUE(IsLoopbackHost(host)) << host;
  for (const char* host : {"localhost", "128.0.0.1", "127.0.0", "127.0.0.1.5", "127.0.0.256", "0127.0.0.1",
                           "127.0.0.1 ", "", "::2", "127.0.0.x", "factory-db.invalid"}) {
    EXPECT_FALSE(IsLoopbackHost(host)) << host;
  }
}

TEST(HistoryQuery, BindsEveryFilterValueAndQuotesNone) {
  HistoryFilter filter;
  filter.serial = "1' OR '1'='1";
  filter.port = "COM1; DROP TABLE history";
  filter.deviceType = 53;
  filter.limit = 20;
  for (const SqlDialect dialect : {SqlDialect::Sqlite, SqlDialect::Postgres}) {
    const HistoryQuery query = BuildListQuery(filter, dialect);
    EXPECT_EQ(query.sql.find("DROP"), std::string::npos);
    EXPECT_EQ(query.sql.find('\''), std::string::npos);
    ASSERT_EQ(query.values.size(), 4u);
    EXPECT_EQ(std::get<std::string>(query.values[0]), "1' OR '1'='1");
    EXPECT_NE(query.sql.find(dialect == SqlDialect::Sqlite ? "LIMIT ?4" : "LIMIT $4"), std::string::npos) << query.sql;
  }
}

TEST(HistoryUrlOption, ARunTakesTheServerFromTheCommandLine) {
  DashOptions options = TakeDashOptions({"7", "AUTO", "--history-url", "postgresql://127.0.0.1/isp"}, nullptr);
  EXPECT_EQ(options.error, "");
  EXPECT_EQ(options.historyUrl, "postgresql://127.0.0.1/isp");
  EXPECT_EQ(options.args, (std::vector<std::string>{"7", "AUTO"}));
  options = TakeDashOptions({"--history-url=postgresql://127.0.0.1/isp", "7", "AUTO"}, nullptr);
  EXPECT_EQ(options.historyUrl, "postgresql://127.0.0.1/isp");
  options = TakeDashOptions({"7", "AUTO", "--history-url"}, nullptr);
  EXPECT_EQ(options.error, "--history-url wants a postgresql:// URL");
}

}  // namespace
}  // namespace isp
