#pragma once

#include <cstdint>
#include <string>

namespace varonel {

// Result codes of the remote-access layer: 0 is success, the system codes below 600 and the remote-access codes
// from 600 up. The numbers are the ones the client shows and decides on (691 wrong password, 619 and 800 line
// problems, 633 and 756 system faults...).
struct RasError {
  static constexpr std::uint32_t Success = 0;
  static constexpr std::uint32_t InvalidHandle = 6;
  static constexpr std::uint32_t InvalidParameter = 87;
  static constexpr std::uint32_t InvalidName = 123;
  static constexpr std::uint32_t AlreadyExists = 183;
  static constexpr std::uint32_t Pending = 600;
  static constexpr std::uint32_t InvalidPortHandle = 601;
  static constexpr std::uint32_t ConnectionNotEstablished = 619;
  static constexpr std::uint32_t CannotOpenPhonebook = 621;
  static constexpr std::uint32_t CannotFindPhonebookEntry = 623;
  static constexpr std::uint32_t CannotWritePhonebook = 624;
  static constexpr std::uint32_t RemoteDisconnection = 629;
  static constexpr std::uint32_t UserDisconnection = 631;
  static constexpr std::uint32_t DeviceNotAvailable = 633;
  static constexpr std::uint32_t DeviceError = 651;
  static constexpr std::uint32_t NoAnswer = 678;
  static constexpr std::uint32_t AuthenticationFailure = 691;
  static constexpr std::uint32_t PppTimeout = 718;
  static constexpr std::uint32_t NoPppProtocols = 720;
  static constexpr std::uint32_t PppNoResponse = 721;
  static constexpr std::uint32_t LcpTerminated = 734;
  static constexpr std::uint32_t PppConfigurationFailed = 736;
  static constexpr std::uint32_t NoLocalEncryption = 741;
  static constexpr std::uint32_t NoRemoteEncryption = 742;
  static constexpr std::uint32_t DialAlreadyInProgress = 756;
  static constexpr std::uint32_t Unreachable = 769;
  static constexpr std::uint32_t IpsecNegotiationFailed = 789;
  static constexpr std::uint32_t VpnConnectFailed = 800;
  static constexpr std::uint32_t NameNotResolved = 868;
  static constexpr std::uint32_t AuthServerNoResponse = 930;
};

// Our own description of a code, in English, for status lines and logs; a generic sentence carrying the number
// for codes we do not describe.
std::string RasErrorText(std::uint32_t code);

}  // namespace varonel
