/*
 * Derives a login's check codes from the user name and password through chains of MD5 hex digests,
 * most of them salted. Md5Hex supplies each link. ComputeCheckCodes fills the CheckCodes fields in
 * one pass, and later fields are built from earlier ones.
 */
#include "client/api/CheckCodes.h"

#include <openssl/evp.h>

namespace varonel {

namespace {
constexpr const char* kSalt1 = "mira";
constexpr const char* kSalt2 = "lotus";
constexpr const char* kSalt3 = "quarnel";
constexpr const char* kSalt4 = "bivoset";
constexpr const char* kSalt5 = "457";
}  // namespace

// Each digest byte gives two hex digits, high nibble first, so the 16-byte MD5 digest yields 32
// characters.
std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

CheckCodes ComputeCheckCodes(const std::string& u, const std::string& p) {
  CheckCodes c;
  c.userHash = Md5Hex(Md5Hex(u) + kSalt1);
  c.passwordHash = Md5Hex(Md5Hex(p) + kSalt2);
  // key1 joins both salted hashes, so key1, key2 and connectCheckCode all change when either input
  // changes.
  c.key1 = Md5Hex(c.userHash + c.passwordHash + kSalt3);
  c.key2 = Md5Hex(c.key1 + kSalt4);
  c.connectCheckCode = Md5Hex(c.key1 + kSalt5 + c.key2);
  c.pairHash = Md5Hex(u + p);
  // substr(10) keeps the last 22 of the 32 digits, and viewCode then keeps the first 8 digits of
  // the next digest.
  c.viewSeed = Md5Hex(c.pairHash).substr(10);
  c.viewCode = Md5Hex(c.viewSeed).substr(0, 8);
  // substr(7) leaves 25 digits, and accountCheckCode keeps only 5.
  c.accountSeed = Md5Hex(Md5Hex(u)).substr(7);
  c.accountCheckCode = Md5Hex(c.accountSeed).substr(0, 5);
  return c;
}

}  // namespace varonel
