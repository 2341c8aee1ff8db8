#include <gtest/gtest.h>

#include "updater/UpdateDescription.h"

namespace varonel {
namespace {

TEST(UpdateDescription, ReadsInOrderAndStopsAtTheFirstMissingRequiredMember) {
  struct Case {
    std::string body;
    std::size_t files;
    std::string updateset, notes, netversion, mainfile, forceupdate;
  };
  const std::string files = R"("data":[{"filename":"a","fileurl":"http://h/a"},{"fileurl":"http://h/b"}])";
  const std::string tail = R"("netversion":"2.1.13","mainfile":"dravik","forceupdate":1)";
  const Case cases[] = {
      {R"({"id":"1",)" + files + R"(,"updateset":"1","data2":[{"info":"x"},{"info":""},{"info":"y"}],)" + tail + "}", 2,
       "1", "x\r\n\r\ny", "2.1.13", "dravik", "1"},
      // Without "id" nothing is read.
      {R"({"data":[],"updateset":"1","data2":[],)" + tail + "}", 0, "", "", "", "", ""},
      // Without "data" the reading ends there.
      {R"({"id":1,"updateset":"1",)" + tail + "}", 0, "", "", "", "", ""},
      // "data2" is required only when an update is offered.
      {R"({"id":1,)" + files + R"(,"updateset":"1",)" + tail + "}", 2, "1", "", "", "", ""},
      {R"({"id":1,)" + files + R"(,"updateset":"0",)" + tail + "}", 2, "0", "", "2.1.13", "dravik", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    UpdateDescription d;
    ASSERT_TRUE(ReadUpdateDescription(c.body, d));
    EXPECT_EQ(d.files.size(), c.files);
    EXPECT_EQ(d.updateset, c.updateset);
    EXPECT_EQ(d.notes, c.notes);
    EXPECT_EQ(d.netversion, c.netversion);
    EXPECT_EQ(d.mainfile, c.mainfile);
    EXPECT_EQ(d.forceupdate, c.forceupdate);
    if (c.files == 2) {
      EXPECT_EQ(d.files[0].filename, "a");
      EXPECT_EQ(d.files[1].filename, "");  // a missing member reads as empty text
      EXPECT_EQ(d.files[1].fileurl, "http://h/b");
    }
  }
  UpdateDescription d;
  EXPECT_FALSE(ReadUpdateDescription("<html>busy</html>", d));
  EXPECT_FALSE(ReadUpdateDescription("", d));
}

}  // namespace
}  // namespace varonel
