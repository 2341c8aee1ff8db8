#include "platform/RasError.h"

#include <map>

namespace varonel {

std::string RasErrorText(std::uint32_t code) {
  static const std::map<std::uint32_t, const char*> texts = {
      {RasError::Success, "The operation completed."},
      {RasError::InvalidHandle, "The connection handle does not name a connection."},
      {RasError::InvalidParameter, "A value passed to the dialler is not acceptable."},
      {RasError::InvalidName, "The connection name is empty or holds characters a name may not hold."},
      {RasError::AlreadyExists, "A connection entry with this name already exists."},
      {RasError::Pending, "The dial has not finished yet."},
      {RasError::InvalidPortHandle, "There is no connection behind this handle."},
      {RasError::ConnectionNotEstablished, "The VPN server could not be reached, so the link was closed."},
      {RasError::CannotOpenPhonebook, "The connection entries cannot be opened."},
      {RasError::CannotFindPhonebookEntry, "No connection entry of this name exists."},
      {RasError::CannotWritePhonebook, "The connection entry cannot be written."},
      {RasError::RemoteDisconnection, "The server closed the connection."},
      {RasError::UserDisconnection, "The connection was closed on this computer."},
      {RasError::DeviceNotAvailable, "The VPN device is missing or busy (does the kernel support PPP?)."},
      {RasError::DeviceError, "The VPN device reported an error."},
      {RasError::NoAnswer, "The server did not answer."},
      {RasError::AuthenticationFailure, "The server did not accept the user name or the password."},
      {RasError::PppTimeout, "The server did not answer the link negotiation in time."},
      {RasError::NoPppProtocols, "Client and server agree on no network protocol."},
      {RasError::PppNoResponse, "The server does not answer the link negotiation."},
      {RasError::LcpTerminated, "The link negotiation was ended."},
      {RasError::PppConfigurationFailed, "The link could not be configured."},
      {RasError::NoLocalEncryption, "This computer cannot provide the encryption the entry requires."},
      {RasError::NoRemoteEncryption, "The server cannot provide the encryption the entry requires."},
      {RasError::DialAlreadyInProgress, "This connection is already being dialled."},
      {RasError::Unreachable, "The server's network cannot be reached."},
      {RasError::IpsecNegotiationFailed,
       "The L2TP link failed while negotiating its security layer (is L2TP without IPsec allowed?)."},
      {RasError::VpnConnectFailed, "The VPN connection could not be set up; the server may be down or blocked."},
      {RasError::NameNotResolved, "The server name could not be resolved."},
      {RasError::AuthServerNoResponse, "The server's authentication service did not answer."},
  };
  auto it = texts.find(code);
  if (it != texts.end()) return it->second;
  return "The dialler reported error " + std::to_string(code) + ".";
}

}  // namespace varonel
