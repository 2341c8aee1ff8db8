#include <gtest/gtest.h>

#include "client/pages/GameChoice.h"

namespace varonel {
namespace {

using Parts = std::vector<std::string>;

TEST(ListRule, SplitsAtTheDelimiterAndAtBlanksOutsideQuotes) {
  struct Case {
    std::string text;
    Parts parts;
  } cases[] = {
      {"a#b#c", {"a", "b", "c"}},
      {"a##b", {"a", "", "b"}},
      {"a#", {"a", ""}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"a # b", {"a", "b"}},
      {"\"x y\"#z", {"x y", "z"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"ab\"cd#e", {"ab", "cd", "e"}},
      {"ab\"cd\"", {"ab\"cd\""}},
      {"\"open", {"open"}},
      {std::string("a#b\0#c", 6), {"a", "b"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitListRule(c.text, '#'), c.parts);
  }
}

TEST(GameChoice, ReadsIdentifierNameAreaAndClass) {
  struct Case {
    std::string url;
    std::optional<GameChoice> choice;
  } cases[] = {
      {"http://g/page?WebGameJqId#id=7#name=Game#area=A#class=B", GameChoice{"7", "Game", "A", "B"}},
      // a name with a blank is cut at the blank; quotes keep a blank
      {"http://g/p?webgamejqid#id=7#name=Big Game#area=A#class=B", GameChoice{"7", "Big", "A", "B"}},
      {"http://g/p?WebGameJqId#id=7#name=\"Big Game\"#area=A#class=B", GameChoice{"7", "Big Game", "A", "B"}},
      // percent-encoded UTF-8 names show as Chinese
      {"http://g/p?WebGameJqId#id=12#name=%E5%8E%9F%E7%A5%9E#area=%E4%BA%9A%E6%9C%8D#class=RPG",
       GameChoice{"12", "原神", "亚服", "RPG"}},
      {"http://g/p?WebGameJqId#id=7#name=Game#area=A", std::nullopt},     // fewer than five parts
      {"http://g/p?WebGameJqId#id=7#name#area=A#class=B", std::nullopt},  // a part without "="
      // an empty value is a value; parts after the fifth are left
      {"http://g/p?WebGameJqId#id=7#name=#area=A#class=B#x=y", GameChoice{"7", "", "A", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto got = ReadGameChoice(c.url);
    ASSERT_EQ(got.has_value(), c.choice.has_value());
    if (!got) continue;
    EXPECT_EQ(got->id, c.choice->id);
    EXPECT_EQ(got->name, c.choice->name);
    EXPECT_EQ(got->area, c.choice->area);
    EXPECT_EQ(got->gameClass, c.choice->gameClass);
  }
}

TEST(GameChoice, AnAddressIsAChoiceOnlyWithTheMarkInAnyCase) {
  EXPECT_TRUE(IsGameChoiceAddress("http://g/x?WEBGAMEJQID=1"));
  EXPECT_TRUE(IsGameChoiceAddress("http://g/x?webgamejqid"));
  EXPECT_FALSE(IsGameChoiceAddress("http://g/gamelist.php#id=7#name=Game#area=A#class=B"));
}

}  // namespace
}  // namespace varonel
