#pragma once

#include <cstdint>

// The remote-access vocabulary the client logic is written in: entry types, VPN strategies, option bits,
// encryption types, protocols, connection states and credential masks. The values are the ones the client
// stores and compares; the backends translate them into what the machine actually does.
namespace varonel {

// Entry types (dwType).
inline constexpr std::uint32_t RASET_Phone = 1;
inline constexpr std::uint32_t RASET_Vpn = 2;

// VPN strategies (dwVpnStrategy). Mode one dials PPTP first, mode two L2TP only.
inline constexpr std::uint32_t VS_Default = 0;
inline constexpr std::uint32_t VS_PptpOnly = 1;
inline constexpr std::uint32_t VS_PptpFirst = 2;
inline constexpr std::uint32_t VS_L2tpOnly = 3;
inline constexpr std::uint32_t VS_L2tpFirst = 4;

// Option bits (dwfOptions).
inline constexpr std::uint32_t RASEO_UseCountryAndAreaCodes = 0x00000001;
inline constexpr std::uint32_t RASEO_SpecificIpAddr = 0x00000002;
inline constexpr std::uint32_t RASEO_SpecificNameServers = 0x00000004;
inline constexpr std::uint32_t RASEO_IpHeaderCompression = 0x00000008;
inline constexpr std::uint32_t RASEO_RemoteDefaultGateway = 0x00000010;
inline constexpr std::uint32_t RASEO_DisableLcpExtensions = 0x00000020;
inline constexpr std::uint32_t RASEO_TerminalBeforeDial = 0x00000040;
inline constexpr std::uint32_t RASEO_TerminalAfterDial = 0x00000080;
inline constexpr std::uint32_t RASEO_ModemLights = 0x00000100;
inline constexpr std::uint32_t RASEO_SwCompression = 0x00000200;
inline constexpr std::uint32_t RASEO_RequireEncryptedPw = 0x00000400;
inline constexpr std::uint32_t RASEO_RequireMsEncryptedPw = 0x00000800;
inline constexpr std::uint32_t RASEO_RequireDataEncryption = 0x00001000;
inline constexpr std::uint32_t RASEO_NetworkLogon = 0x00002000;
inline constexpr std::uint32_t RASEO_UseLogonCredentials = 0x00004000;
inline constexpr std::uint32_t RASEO_PromoteAlternates = 0x00008000;
inline constexpr std::uint32_t RASEO_SecureLocalFiles = 0x00010000;
inline constexpr std::uint32_t RASEO_RequireEAP = 0x00020000;
inline constexpr std::uint32_t RASEO_RequirePAP = 0x00040000;
inline constexpr std::uint32_t RASEO_RequireSPAP = 0x00080000;
inline constexpr std::uint32_t RASEO_Custom = 0x00100000;
inline constexpr std::uint32_t RASEO_PreviewPhoneNumber = 0x00200000;
inline constexpr std::uint32_t RASEO_SharedPhoneNumbers = 0x00800000;
inline constexpr std::uint32_t RASEO_PreviewUserPw = 0x01000000;
inline constexpr std::uint32_t RASEO_PreviewDomain = 0x02000000;
inline constexpr std::uint32_t RASEO_ShowDialingProgress = 0x04000000;
inline constexpr std::uint32_t RASEO_RequireCHAP = 0x08000000;
inline constexpr std::uint32_t RASEO_RequireMsCHAP = 0x10000000;
inline constexpr std::uint32_t RASEO_RequireMsCHAP2 = 0x20000000;
inline constexpr std::uint32_t RASEO_RequireW95MSCHAP = 0x40000000;
inline constexpr std::uint32_t RASEO_CustomScript = 0x80000000;

// Data encryption (dwEncryptionType).
inline constexpr std::uint32_t ET_None = 0;
inline constexpr std::uint32_t ET_Require = 1;
inline constexpr std::uint32_t ET_RequireMax = 2;
inline constexpr std::uint32_t ET_Optional = 3;

// Network protocols (dwfNetProtocols) and framing (dwFramingProtocol).
inline constexpr std::uint32_t RASNP_Ip = 0x00000004;
inline constexpr std::uint32_t RASFP_Ppp = 0x00000001;

// Multilink dial mode (dwDialMode) and the idle time-out that never hangs up (dwIdleDisconnectSeconds).
inline constexpr std::uint32_t RASEDM_DialAll = 1;
inline constexpr std::uint32_t RASEDM_DialAsNeeded = 2;
inline constexpr std::uint32_t RASIDS_Disabled = 0xFFFFFFFF;

// Which parts of a credential record are meant (dwMask).
inline constexpr std::uint32_t RASCM_UserName = 0x00000001;
inline constexpr std::uint32_t RASCM_Password = 0x00000002;
inline constexpr std::uint32_t RASCM_Domain = 0x00000004;

// Connection states reported while dialling (0-23), paused states (0x1000 and up), and the two final states.
inline constexpr std::uint32_t RASCS_OpenPort = 0;
inline constexpr std::uint32_t RASCS_PortOpened = 1;
inline constexpr std::uint32_t RASCS_ConnectDevice = 2;
inline constexpr std::uint32_t RASCS_DeviceConnected = 3;
inline constexpr std::uint32_t RASCS_AllDevicesConnected = 4;
inline constexpr std::uint32_t RASCS_Authenticate = 5;
inline constexpr std::uint32_t RASCS_AuthNotify = 6;
inline constexpr std::uint32_t RASCS_AuthProject = 10;
inline constexpr std::uint32_t RASCS_Authenticated = 14;
inline constexpr std::uint32_t RASCS_Projected = 18;
inline constexpr std::uint32_t RASCS_Interactive = 0x1000;
inline constexpr std::uint32_t RASCS_Connected = 0x2000;
inline constexpr std::uint32_t RASCS_Disconnected = 0x2001;

}  // namespace varonel
