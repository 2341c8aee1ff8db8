/*
 * Pins how check codes are derived and where each request carries its code. It checks the digest
 * helper on published vectors, full derivation chains for three user and password pairs, which
 * codes change with which input, and which form or query key of each endpoint receives which code.
 */
#include <gtest/gtest.h>

#include "client/api/CheckCodes.h"
#include "client/api/EndpointTable.h"
#include "client/core/Utf8.h"

namespace varonel {
namespace {

// Md5Hex gives the digest as 32 lowercase hex characters; these are the RFC 1321 sample inputs,
// the empty text included.
TEST(Md5Hex, Rfc1321Vectors) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(CheckCodes, DerivationChainVectors) {
  struct Case {
    std::string u, p;
    std::string userHash, passwordHash, key1, key2, connect, pairHash, viewSeed, view, accountSeed, account;
  };
  // Every stage of the chain is pinned, so a change to one step shows up at that step and at each
  // stage built on it. The seeds and codes are shorter than a digest: 22, 8, 25 and 5 characters
  // in each row.
  const Case cases[] = {
      {"demo", "demo123", "3c7712381284c64fb163271690103cf1", "41d1e53167351f2ff5aafb8dbb0ba38a",
       "d9f6c67a97387a9f8d606814cb6783f7", "3d89fb3f0ec07c2107e6d02117a9faf7", "d4e00a8f531cad9dde45648b12026bf7",
       "294fc70151e8d8b9ef2103f661e50b15", "6c7ca762e7ad1b701b5e8e", "3bbed32f", "4d3bd3311f033f971196cfa75",
       "862ea"},
      // an empty user name (a field of blanks only) hashes the empty text
      {"", "secret", "9073297447098a53b489a3884d539da5", "31d1e6a2c740a0fcdb47462911e9b65d",
       "193d995008a7c71bfeeae503c2655b24", "c71ba09332ba0df51595106b49884dfb", "1c6034ccd3c38a43bf42e8d9135d3b60",
       "5ebe2294ecd0e0f08eab7690d2a6ee69", "2ff272619d6beacdc9ffde", "362c8f9b", "79710d4c4e7c6647856088456",
       "b71b7"},
      // non-ASCII through its UTF-8 bytes
      {"张三", "密码1", "97be38196e184171ddd9a6b2fa122b07", "b9817c53c4e55a254acaf3ad7c5efc06",
       "9161a3636210f84c2a08e319576eb129", "fb193515f1914bd69a49084083a7d5e6", "df0f6ab823586689ddda98e5f8d217b4",
       "c9ae79c0573d7347a9e8b2b08c474791", "2ad6f99c94ae94bb9963ae", "b9252d31", "96e8274149b1b3c30aab7d44b",
       "9bf14"},
  };
  for (const auto& c : cases) {
    // A fresh context for each pair; DeriveCheckCodes writes its results into ctx.codes, which the
    // checks below read.
    ClientContext ctx;
    DeriveCheckCodes(ctx, c.u, c.p);
    const CheckCodes& k = ctx.codes;
    EXPECT_EQ(k.userHash, c.userHash) << c.u;
    EXPECT_EQ(k.passwordHash, c.passwordHash) << c.u;
    EXPECT_EQ(k.key1, c.key1) << c.u;
    EXPECT_EQ(k.key2, c.key2) << c.u;
    EXPECT_EQ(k.connectCheckCode, c.connect) << c.u;
    EXPECT_EQ(k.pairHash, c.pairHash) << c.u;
    EXPECT_EQ(k.viewSeed, c.viewSeed) << c.u;
    EXPECT_EQ(k.viewCode, c.view) << c.u;
    EXPECT_EQ(k.accountSeed, c.accountSeed) << c.u;
    EXPECT_EQ(k.accountCheckCode, c.account) << c.u;
  }
}

// Control characters trimmed off both fields leave the connect code as for the bare pair. A
// different password keeps the account code here but changes the view and connect codes, so only
// those two take the password in.
TEST(CheckCodes, DependOnTrimmedInputsAndOnTheRightParts) {
  const CheckCodes plain = ComputeCheckCodes("demo", "demo123");
  EXPECT_EQ(ComputeCheckCodes(TrimControl(" demo\t"), TrimControl("demo123 ")).connectCheckCode,
            plain.connectCheckCode);
  const CheckCodes otherPassword = ComputeCheckCodes("demo", "other");
  EXPECT_EQ(otherPassword.accountCheckCode, plain.accountCheckCode);
  EXPECT_NE(otherPassword.viewCode, plain.viewCode);
  EXPECT_NE(otherPassword.connectCheckCode, plain.connectCheckCode);
  // A field of blanks trims to the empty text, the case the second derivation row covers.
  EXPECT_EQ(TrimControl("   "), "");
}

TEST(CheckCodes, EachRequestCarriesItsCode) {
  const CheckCodes c = ComputeCheckCodes("demo", "demo123");
  struct Case {
    Endpoint id;
    std::string key, value;
  };
  // For demo and demo123, the account code goes under checkcode in most requests and under secstr
  // for the recharge page. The view code goes under viewstr, and the connect code under checkcode
  // for the line query. The domain check and the update description carry values that match none
  // of the codes derived here.
  for (const auto& k : {Case{Endpoint::Bootstrap, "checkcode", "862ea"}, Case{Endpoint::UserCheck, "checkcode", "862ea"},
                        Case{Endpoint::RouteList, "checkcode", "862ea"}, Case{Endpoint::OrderCreation, "checkcode", "862ea"},
                        Case{Endpoint::GamePage, "checkcode", "862ea"}, Case{Endpoint::RechargePage, "secstr", "862ea"},
                        Case{Endpoint::LineList, "viewstr", "3bbed32f"},
                        Case{Endpoint::LineQuery, "checkcode", "d4e00a8f531cad9dde45648b12026bf7"},
                        Case{Endpoint::DomainCheck, "checkcode", "415297"},
                        Case{Endpoint::UpdateDescription, "checkcode", "aa"}}) {
    const auto& def = EndpointOf(k.id);
    ASSERT_FALSE(def.codeKeys.empty()) << def.name;
    // The key that receives the code is the last of the endpoint's code keys.
    EXPECT_EQ(def.codeKeys.back(), k.key) << def.name;
    EXPECT_EQ(CheckCodeValue(def.code, c), k.value) << def.name;
  }
  // These four endpoints carry no check code at all.
  for (Endpoint none : {Endpoint::AccountDateCheck, Endpoint::StatusReport, Endpoint::Registration,
                        Endpoint::PasswordChange}) {
    EXPECT_EQ(EndpointOf(none).code, CheckCodeKind::None);
  }
}

}  // namespace
}  // namespace varonel
