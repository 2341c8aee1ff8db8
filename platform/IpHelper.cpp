/*
 * Converts IPv4 addresses and masks between network-order integers, dotted text and prefix
 * lengths, turns route codes and forward rows into log text, orders forward rows, and gives
 * IpHelper batch route calls that loop over its single-row calls. Bit work is done in host order,
 * with ntohl on the way in and htonl on the way out. ForwardRowText builds on MaskPrefixLength and
 * FormatIpv4.
 */
#include "platform/IpHelper.h"

#include <arpa/inet.h>

#include <tuple>

namespace varonel {

std::string FormatIpv4(std::uint32_t networkOrder) {
  const std::uint32_t h = ntohl(networkOrder);
  return std::to_string(h >> 24) + "." + std::to_string((h >> 16) & 0xFF) + "." + std::to_string((h >> 8) & 0xFF) +
         "." + std::to_string(h & 0xFF);
}

std::optional<std::uint32_t> ParseIpv4(const std::string& text) {
  std::uint32_t value = 0;
  int parts = 0;
  std::size_t i = 0;
  while (parts < 4) {
    // Each part must begin with a digit, so an empty part ("1..2.3"), a sign or a blank fails
    // here.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    std::uint32_t part = 0;
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      part = part * 10 + static_cast<std::uint32_t>(text[i] - '0');
      // The check runs after each digit, so "0001" fails on its fourth digit and "256" fails as
      // soon as part reaches 256.
      if (++digits > 3 || part > 255) return std::nullopt;
      ++i;
    }
    value = (value << 8) | part;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
  }
  // Trailing text after the fourth part, such as a blank or a fifth part, makes the whole string
  // invalid.
  if (i != text.size()) return std::nullopt;
  return htonl(value);
}

std::optional<int> MaskPrefixLength(std::uint32_t networkOrderMask) {
  const std::uint32_t h = ntohl(networkOrderMask);
  int n = 0;
  while (n < 32 && (h & (0x80000000u >> n)))
    ++n;
  if (n < 32 && (h << n) != 0) return std::nullopt;
  return n;
}

// The two clamps keep the shift below 32 bits, so prefix 0 never shifts by 32. For example, 20
// gives 0xFFFFF000, which is 255.255.240.0.
std::uint32_t PrefixMask(int prefixLength) {
  if (prefixLength <= 0) return 0;
  if (prefixLength >= 32) return 0xFFFFFFFFu;
  return htonl(0xFFFFFFFFu << (32 - prefixLength));
}

// Goes on after a failed row, so codes always has one entry per row, in row order.
std::vector<std::uint32_t> IpHelper::createForwardEntries(const std::vector<ForwardRow>& rows) {
  std::vector<std::uint32_t> codes;
  codes.reserve(rows.size());
  for (const auto& r : rows)
    codes.push_back(createForwardEntry(r));
  return codes;
}

std::vector<std::uint32_t> IpHelper::deleteForwardEntries(const std::vector<ForwardRow>& rows) {
  std::vector<std::uint32_t> codes;
  codes.reserve(rows.size());
  for (const auto& r : rows)
    codes.push_back(deleteForwardEntry(r));
  return codes;
}

// Known codes read "name (code)", 0 reads "success", and any other code reads "error N".
std::string IpHelperErrorText(std::uint32_t code) {
  const char* what = nullptr;
  switch (code) {
    case 0:
      return "success";
    case IpHelperError::kInvalidParameter:
      what = "invalid parameter";
      break;
    case IpHelperError::kNotSupported:
      what = "not supported";
      break;
    case IpHelperError::kNotFound:
      what = "not found";
      break;
    case IpHelperError::kAlreadyExists:
      what = "the route exists already";
      break;
    case IpHelperError::kGenFailure:
      what = "general failure";
      break;
    case IpHelperError::kAccessDenied:
      what = "access denied";
      break;
    default:
      return "error " + std::to_string(code);
  }
  return std::string(what) + " (" + std::to_string(code) + ")";
}

std::string ForwardRowText(const ForwardRow& r) {
  const auto prefix = MaskPrefixLength(r.mask);
  return FormatIpv4(r.destination) + "/" + (prefix ? std::to_string(*prefix) : FormatIpv4(r.mask)) + " via " +
         FormatIpv4(r.nextHop) + " interface " + std::to_string(r.ifIndex);
}

bool ForwardRowLess(const ForwardRow& a, const ForwardRow& b) {
  return std::make_tuple(ntohl(a.destination), ntohl(a.mask), a.metric1, ntohl(a.nextHop), a.ifIndex) <
         std::make_tuple(ntohl(b.destination), ntohl(b.mask), b.metric1, ntohl(b.nextHop), b.ifIndex);
}

}  // namespace varonel
