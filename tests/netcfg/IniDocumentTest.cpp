/*
 * Parses one text mixing CRLF and LF endings. A line before any section is dropped, comment lines
 * and lines without '=' are skipped, and names and values are trimmed. Section and key lookups
 * ignore case, and a repeated section name merges into the first one, keeping its first spelling.
 */
#include <gtest/gtest.h>

#include "client/netcfg/IniDocument.h"

namespace varonel {
namespace {

TEST(IniDocument, TrimsIgnoresCommentsAndKeepsOrder) {
  const auto doc = IniDocument::Parse(
      "stray=ignored\r\n"
      "; a comment\r\n"
      "[ gameinfo ]\r\n"
      "  name = 英雄联盟 \r\n"
      "area=电信\r\n"
      "\r\n"
      "[routeinfo]\n"
      "b=10.1.0.0|255.255.0.0\n"
      "a = 10.2.0.0|255.255.0.0\n"
      "novalue\n"
      "[GAMEINFO]\n"
      "zone=z1");
  EXPECT_EQ(doc.sectionNames(), (std::vector<std::string>{"gameinfo", "routeinfo"}));
  EXPECT_EQ(doc.value("GameInfo", "NAME"), "英雄联盟");
  EXPECT_EQ(doc.value("gameinfo", "zone"), "z1");
  EXPECT_EQ(doc.keyNames("routeinfo"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(doc.entries("routeinfo")[1].second, "10.2.0.0|255.255.0.0");
  // A missing key or section gives an empty string, and entries of a missing section are empty.
  EXPECT_EQ(doc.value("gameinfo", "missing"), "");
  EXPECT_EQ(doc.value("nosection", "name"), "");
  EXPECT_TRUE(doc.entries("nosection").empty());
}

}  // namespace
}  // namespace varonel
