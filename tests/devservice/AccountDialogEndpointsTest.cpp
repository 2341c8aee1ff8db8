/*
 * Drives the dev service's registration and password change endpoints through ServiceFixture. It
 * checks each reply body, the refusal reason recorded for the last request, and the effect on a
 * later user check.
 */
#include <gtest/gtest.h>

#include "tests/devservice/ServiceFixture.h"

namespace varonel {
namespace {

using test::ServiceFixture;

class AccountDialogEndpoints : public ServiceFixture {
 protected:
  std::string registerUser(const std::string& user, const std::string& password, const std::string& again) {
    // Only the user, the password and its confirmation vary between cases; the remaining
    // registration fields are fixed.
    return post(Endpoint::Registration, {user, password, again, "", "13800000000", "a@b.c", "", "", "S-1-22-1-1000",
                                         "00-11-22-33-44-55", "DEVPC", "Debian GNU/Linux 12 (64)"})
        .body;
  }
  std::string userCheckId(const std::string& user, const std::string& password) {
    // The first nine characters of the user check reply hold its id field: 1 when the login is
    // accepted and 0 otherwise.
    return post(Endpoint::UserCheck, {user, password, codes(user, "").accountCheckCode}).body.substr(0, 9);
  }
};

TEST_F(AccountDialogEndpoints, RegistrationRepliesAndTheNewAccountLogsIn) {
  EXPECT_EQ(registerUser("newbie1", "secret12", "secret12"), "ok");
  EXPECT_EQ(userCheckId("newbie1", "secret12"), R"({"id":"1")");
  // Registering a name that already exists, including the demo account, replies 2. Rule failures
  // reply error with the reason in last().refusal.
  EXPECT_EQ(registerUser("newbie1", "secret12", "secret12"), "2");
  EXPECT_EQ(registerUser("demo", "secret12", "secret12"), "2");
  EXPECT_EQ(registerUser("bad_name", "secret12", "secret12"), "error");
  EXPECT_EQ(last().refusal, "user name must be letters and digits");
  EXPECT_EQ(registerUser("other1", "12345", "12345"), "error");
  EXPECT_EQ(last().refusal, "password shorter than 6 characters");
  EXPECT_EQ(registerUser("other1", "secret12", "secret13"), "error");
  EXPECT_EQ(last().refusal, "the two passwords differ");

  DemoData closed = test::DemoFileData();
  closed.registrationOpen = false;
  // The service restarts with registration closed; it then replies 1 and creates no account, so
  // the later user check gives id 0.
  startWith(closed);
  EXPECT_EQ(registerUser("other2", "secret12", "secret12"), "1");
  EXPECT_EQ(userCheckId("other2", "secret12"), R"({"id":"0")");
}

TEST_F(AccountDialogEndpoints, PasswordChangeRepliesAndTakesEffect) {
  // A wrong password or an unknown user replies 1, and mismatched or short new passwords reply
  // error. Only a valid change replies ok, after which only the new password logs in.
  EXPECT_EQ(post(Endpoint::PasswordChange, {"demo", "wrong", "newpass1", "newpass1"}).body, "1");
  EXPECT_EQ(post(Endpoint::PasswordChange, {"nobody", "demo123", "newpass1", "newpass1"}).body, "1");
  EXPECT_EQ(post(Endpoint::PasswordChange, {"demo", "demo123", "newpass1", "newpass2"}).body, "error");
  EXPECT_EQ(post(Endpoint::PasswordChange, {"demo", "demo123", "short", "short"}).body, "error");
  EXPECT_EQ(userCheckId("demo", "demo123"), R"({"id":"1")");
  EXPECT_EQ(post(Endpoint::PasswordChange, {"demo", "demo123", "newpass1", "newpass1"}).body, "ok");
  EXPECT_EQ(userCheckId("demo", "demo123"), R"({"id":"0")");
  EXPECT_EQ(userCheckId("demo", "newpass1"), R"({"id":"1")");
  // The last request was answered on the service's own port.
  EXPECT_EQ(last().port, service().port());
}

}  // namespace
}  // namespace varonel
