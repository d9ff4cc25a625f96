/*
 * Checks that ParsePortDefinition turns a "baud,parity,data bits,stop bits" string into
 * PortSettings. Three well-formed strings must parse to the expected values, with the parity
 * letter accepted in either case. Eighteen malformed strings must give no value at all.
 */
#include <gtest/gtest.h>

#include "link/port_settings.h"

namespace roamsync {
namespace {

TEST(ParsePortDefinition, AcceptsWellFormedDefinitions) {
  struct Case {
    const char* text;
    PortSettings expected;
  } cases[] = {
      {"115200,N,8,1", {115200, Parity::kNone, 8, 1}},
      {"9600,e,7,2", {9600, Parity::kEven, 7, 2}},
      {"57600,O,5,1", {57600, Parity::kOdd, 5, 1}},
  };
  for (const auto& c : cases) {
    const auto parsed = ParsePortDefinition(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

// Each bad entry breaks one rule: a field is missing or extra, the baud rate is unlisted (115201,
// 0, -9600), the parity is not one known letter, data bits are 4 or 9, stop bits are 0 or 3, there
// are surrounding blanks, or a field is empty or named.
TEST(ParsePortDefinition, RefusesAnythingElse) {
  const char* bad[] = {
      "",              "115200",        "115200,N,8",   "115200,N,8,1,",  "115200,N,8,1,1",
      "115201,N,8,1",  "0,N,8,1",       "115200,X,8,1", "115200,NN,8,1", "115200,N,9,1",
      "115200,N,4,1",  "115200,N,8,3",  "115200,N,8,0", " 115200,N,8,1", "115200,N,8,1 ",
      "-9600,N,8,1",   "baud=115200",   "115200,,8,1",
  };
  // The quotes around the text keep the empty and blank-padded cases readable in a failure
  // message.
  for (const char* text : bad) EXPECT_FALSE(ParsePortDefinition(text).has_value()) << '"' << text << '"';
}

}  // namespace
}  // namespace roamsync
