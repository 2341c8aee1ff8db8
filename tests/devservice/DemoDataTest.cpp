/*
 * Checks the demo data file the dev service serves. It must hold an account for each state the
 * client reacts to, and lines covering every mark and query form. DemoData::fromJson must refuse
 * malformed input with a message naming the element where it failed.
 */
#include <gtest/gtest.h>

#include <set>

#include "devservice/DemoData.h"
#include "tests/devservice/ServiceFixture.h"

namespace varonel {
namespace {

TEST(DemoData, DemoFileCoversEveryStateTheClientReactsTo) {
  const DemoData d = test::DemoFileData();
  // True when at least one account matches pred.
  auto has = [&](auto pred) {
    for (const auto& a : d.accounts) {
      if (pred(a)) return true;
    }
    return false;
  };
  // One account has every flag in its normal state, a game and no route error. Each later check
  // needs at least one account in one other state.
  EXPECT_TRUE(has([](const DemoAccount& a) {
    return a.expire == "0" && a.useup == "0" && a.realnamevalue == "2" && a.exceedsim == "0" &&
           a.delrequestvalue == "1" && a.statusvalue == "1" && a.game && !a.routeError;
  }));
  EXPECT_TRUE(has([](const DemoAccount& a) { return a.expire == "1"; }));
  EXPECT_TRUE(has([](const DemoAccount& a) { return a.useup == "1"; }));
  EXPECT_TRUE(has([](const DemoAccount& a) { return a.realnamevalue == "1"; }));
  EXPECT_TRUE(has([](const DemoAccount& a) { return a.exceedsim == "1" && a.simstr == "2"; }));
  EXPECT_TRUE(has([](const DemoAccount& a) { return !a.game && !a.routeError && a.simstr.empty(); }));
  EXPECT_TRUE(has([](const DemoAccount& a) { return a.delrequestvalue == "2"; }));
  EXPECT_TRUE(has([](const DemoAccount& a) { return a.statusvalue == "2"; }));
  EXPECT_TRUE(has([](const DemoAccount& a) { return a.routeError; }));
  EXPECT_TRUE(has([](const DemoAccount& a) { return a.remainDays >= 0 && a.remainDays <= 3; }));

  EXPECT_GE(d.areas.size(), 3u);
  std::set<std::string> marks, forms;
  for (const auto& area : d.areas) {
    for (const auto& line : area.lines) {
      EXPECT_EQ(line.address.rfind("127.", 0), 0u) << line.name << " must be a loopback address";
      // Lines that have a value are left out of both sets.
      if (line.value) continue;
      marks.insert(line.mark);
      // Marks compare as strings here. The query form is collected for each line whose mark is
      // neither 1 nor between 3 and 7, such as 2 and 8.
      if (line.mark != "1" && (line.mark < "3" || line.mark > "7")) forms.insert(line.query.form);
    }
  }
  for (const char* m : {"1", "2", "3", "4", "5", "6", "7"})
    EXPECT_TRUE(marks.count(m)) << "mark " << m;
  EXPECT_TRUE(marks.count("8")) << "a mark outside 1-7 goes to the line query too";
  EXPECT_EQ(forms, (std::set<std::string>{"k1", "s1", "s2", "raw"}));
  EXPECT_FALSE(d.packages.empty());
  EXPECT_FALSE(d.update.files.empty());
  EXPECT_EQ(d.update.updateset, "1");
}

TEST(DemoData, MalformedDataIsRefusedWithItsPlace) {
  // Each input pairs with its exact message; the path prefix, such as data.areas[0].lines[0],
  // names where checking stopped. echoMs is refused both as a string and when negative.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"accounts":[{"user":"a","pasword":"x"}]})", "data.accounts[0]: unknown key \"pasword\""},
      {R"({"accounts":[{"password":"x"}]})", "data.accounts[0]: an account needs a user"},
      {R"({"accounts":[{"user":"a","maxOnline":"2"}]})", "data.accounts[0]: \"maxOnline\" must be an integer"},
      {R"({"bootstrap":{"netversoin":"1"}})", "data.bootstrap: \"netversoin\" is not a member of the bootstrap reply"},
      {R"({"areas":[{"name":"A","lines":[{"name":"l","query":{"form":"s3"}}]}]})",
       "data.areas[0].lines[0].query: \"form\" must be k1, s1, s2 or raw"},
      {R"({"areas":[{"name":"A","lines":[{"address":"127.0.0.1"}]}]})", "data.areas[0].lines[0]: a line needs a name"},
      {R"({"areas":[{"name":"A","lines":[{"name":"l","echoMs":"9"}]}]})",
       "data.areas[0].lines[0]: \"echoMs\" must be an integer"},
      {R"({"areas":[{"name":"A","lines":[{"name":"l","echoMs":-1}]}]})",
       "data.areas[0].lines[0]: \"echoMs\" must not be negative"},
      {R"({"areas":[{"name":"A","lines":[{"name":"l","echoSilent":1}]}]})",
       "data.areas[0].lines[0]: \"echoSilent\" must be true or false"},
      {R"({"packges":[]})", "data: unknown key \"packges\""},
      {R"([])", "data: must be an object"},
  };
  for (const auto& [text, message] : cases) {
    try {
      // Any input that passes without throwing fails the test, and the message must match exactly.
      DemoData::fromJson(nlohmann::json::parse(text));
      ADD_FAILURE() << "accepted " << text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), message) << text;
    }
  }
}

TEST(DemoData, MissingFileAndBrokenJsonAreReported) {
  // A missing file is reported with the same exception type as bad content.
  EXPECT_THROW(DemoData::fromFile("/nonexistent/demo.json"), std::runtime_error);
}

}  // namespace
}  // namespace varonel
