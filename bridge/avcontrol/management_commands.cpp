/*
 * Sends management commands to Kiv, prompted either by a policy change or by a request on the
 * service's own loopback server. The ...With helpers work on a client supplied by the caller, so
 * that HandleInternalRequest can read Kiv's reply from it afterwards; the public functions of
 * similar name create a client of their own. Policy changes run through HandlePolicyChange, which
 * renews the agent id, keeps the mirror in step with the master device, and switches the policy
 * override. The mirror state held by the server records which mirror command last succeeded.
 */
#include "bridge/avcontrol/management_commands.h"

#include "bridge/avcontrol/core/command_texts.h"
#include "bridge/avcontrol/core/internal_request.h"
#include "bridge/avcontrol/core/mirror_reply.h"
#include "bridge/channel/client_check.h"
#include "bridge/channel/http_server.h"
#include "bridge/channel/outgoing_client.h"
#include "bridge/channel/request_handlers.h"
#include "bridge/channel/send_response.h"
#include "common/install_locations.h"
#include "common/logging.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"
#include "common/win/registry.h"
#include "common/win/text_convert.h"

#include <ws2tcpip.h>

#include <ctime>

using namespace engb::avcontrol;

namespace {

constexpr wchar_t kRenewRequest[] = L"RNW";
// The answer to an internal request when Kiv gave none; it must not contain "true", which
// HandleInternalRequest looks for.
constexpr char kNoReply[] = "{\"success\": false}";
constexpr int kAvService = 1;
// Values of the server's mirrorState; UpdateMirror changes it only after Kiv has accepted the
// command.
constexpr std::uint32_t kMirrorNotSet = 0, kMirrorSet = 1, kMirrorReset = 2;

bool Send(CHttpServer& server, COutgoingClient& client, const char* command, const std::string& data) {
  return client.Command(&server.crypto(), command, data);
}

bool SendOwn(CHttpServer& server, const char* command, const std::string& data) {
  // Serves commands whose reply nobody reads: the client and its reply are gone on return.
  COutgoingClient client(server.stopping());
  return Send(server, client, command, data);
}

bool SetMirrorWith(CHttpServer& server, COutgoingClient& client, const std::string& host) {
  // No data means that no command can be formed from this host, and nothing is sent.
  const auto data = SetMirrorData(host);
  if (!data) return false;
  LogMessage("set_mirror -- %s", data->c_str());
  const bool sent = Send(server, client, "set_mirror", *data);
  if (!sent) LogMessage("SetMirror failed");
  return sent;
}

bool ResetMirrorWith(CHttpServer& server, COutgoingClient& client) {
  LogMessage("ResetMirror");
  const bool sent = Send(server, client, "reset_mirror", kModuleData);
  if (!sent) LogMessage("ResetMirror failed");
  return sent;
}

bool OverrideWith(CHttpServer& server, COutgoingClient& client) {
  const bool sent = Send(server, client, "set_policy_override", SetPolicyOverrideData());
  if (!sent) LogMessage("OverrideAvPolicyAndDisable failed");
  return sent;
}

bool AllowWith(CHttpServer& server, COutgoingClient& client) {
  const bool sent = Send(server, client, "reset_policy_override", ResetPolicyOverrideData());
  if (!sent) LogMessage("AllowAvPolicy failed");
  return sent;
}

// A numeric address stays as it is; a host name becomes its first IPv4
// address. Nothing when it cannot be resolved.
std::optional<std::string> ResolveHostName(const char* name) {
  addrinfo hints{};
  // With this flag getaddrinfo only checks whether the text is a numeric address and asks no name
  // server.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* results = nullptr;
  const int numeric = ::getaddrinfo(name, nullptr, &hints, &results);
  if (numeric == 0) {
    ::freeaddrinfo(results);
    return std::string(name);
  }
  // EAI_NONAME means here that the text is not numeric and may be a host name; other errors end
  // the search.
  if (numeric != EAI_NONAME) return std::nullopt;
  // Clearing hints removes the numeric-only flag, so this second call really resolves the name.
  hints = {};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  if (::getaddrinfo(name, nullptr, &hints, &results) != 0) return std::nullopt;
  std::optional<std::string> address;
  for (addrinfo* ai = results; ai != nullptr && !address; ai = ai->ai_next) {
    // Results of other families are skipped, and the loop ends at the first address that converts
    // to text.
    if (ai->ai_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = "";
    if (::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, text, sizeof text)) address = text;
  }
  ::freeaddrinfo(results);
  return address;
}

}  // namespace

bool SetMirror(CHttpServer& server, const std::string& host) {
  COutgoingClient client(server.stopping());
  return SetMirrorWith(server, client, host);
}

bool ResetMirror(CHttpServer& server) {
  COutgoingClient client(server.stopping());
  return ResetMirrorWith(server, client);
}

std::string GetMirror(CHttpServer& server) {
  COutgoingClient client(server.stopping());
  // A failed command gives an empty host, just like a reply without one.
  const std::string host = Send(server, client, "get_mirror", kModuleData) ? MirrorHostOf(client.Reply()) : "";
  LogMessage("GetMirror = %s", host.c_str());
  return host;
}

bool OverrideAvPolicyAndDisable(CHttpServer& server) {
  COutgoingClient client(server.stopping());
  return OverrideWith(server, client);
}

bool AllowAvPolicy(CHttpServer& server) {
  COutgoingClient client(server.stopping());
  return AllowWith(server, client);
}

void RenewAgentIdIfRequested(CHttpServer& server) {
  // A missing value counts as 0, so renewal happens only when the setting is exactly 1.
  if (engb::ReadHklmDword32(GetProductRegistryKey(), kRenewRequest).value_or(0) != 1) return;
  std::string agentId;
  if (!CRequestHandler::GetThisDevice(&agentId)) return;
  const auto data = RenewAgentIdData(agentId);
  // Leaving here keeps the request at 1, so a failed renewal is tried again at the next policy
  // change of this kind.
  if (!data || !SendOwn(server, "renew_hx_id", *data)) return;
  engb::unique_hkey key;
  // If the key cannot be opened with full rights, it is opened or created with read and write
  // rights, which suffice for the value below.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, GetProductRegistryKey(), 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, key.put()) !=
      ERROR_SUCCESS) {
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, GetProductRegistryKey(), 0, nullptr, 0,
                      KEY_READ | KEY_WRITE | KEY_WOW64_32KEY, nullptr, key.put(), nullptr);
  }
  // Setting the request to 0 after success keeps the next policy change from renewing the id
  // again.
  const DWORD done = 0;
  if (key) ::RegSetValueExW(key.get(), kRenewRequest, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&done), sizeof done);
}

void UpdateMirror(CHttpServer& server) {
  CDevice master, other;
  bool haveMaster = false;
  {
    // The database is closed before the name lookup and the exchanges with Kiv, which may take
    // long.
    CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
    haveMaster = db.GetMasterAgentForThisLAN(master, other);
    db.CloseDB();
  }
  const std::uint32_t state = server.mirrorState();
  if (!haveMaster) {
    // With no master device the mirror is reset once. The new state then stops further commands,
    // while a failed reset leaves the old state and is repeated on the next call.
    if ((state == kMirrorNotSet || state == kMirrorSet) && ResetMirror(server)) server.setMirrorState(kMirrorReset);
    return;
  }
  char name[80] = "";
  if (!master.GetNameA(name, sizeof name)) {
    LogMessage("GetIpAddressOfMasterDevice failed to convert");
    return;
  }
  const auto address = ResolveHostName(name);
  if (!address) {
    LogMessage("ResolveHostName failed");
    return;
  }
  // Kiv is asked for its mirror only when the state says one is set. A failed question gives an
  // empty host, which differs from the address, so the mirror is set again. If both agree, nothing
  // is sent.
  const bool needed = state == kMirrorNotSet || state == kMirrorReset || GetMirror(server) != *address;
  if (needed && SetMirror(server, *address)) server.setMirrorState(kMirrorSet);
}

void HandlePolicyChange(CHttpServer& server, std::uint32_t flags) {
  // The flags are separate bits: one call may carry several, and they are handled in this order.
  // Failures of single commands do not stop the later ones.
  if (flags & kPolicyChangeApplied) SendOwn(server, "get_applied", "");
  if (flags & kPolicyChangeAgentAndMirror) {
    RenewAgentIdIfRequested(server);
    // Brands 3 and 4 still renew the agent id but leave the mirror alone.
    if (server.brandId() != 3 && server.brandId() != 4) UpdateMirror(server);
  }
  if (flags & kPolicyChangeAvService) {
    CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
    CDeviceService service;
    // Without a record for this service the override stays as it is. An enabled service removes
    // the override; a disabled one sets it.
    if (db.GetDeviceService(service, kAvService)) {
      if (service.IsEnabled()) {
        AllowAvPolicy(server);
      } else {
        OverrideAvPolicyAndDisable(server);
      }
    }
    db.CloseDB();
  }
  if (flags & kPolicyChangeProxy) {
    UpdateProxy(server);
    // Evaluated again after the proxy update and kept in the server.
    server.setClientCheck(EvaluateClientCheck());
  }
}

std::string InternalRequestAlphabet() {
  // The limit leaves room for 64 wide characters. A missing setting becomes an empty text, for
  // which KeyAlphabet returns its default.
  const auto configured = engb::ReadHklmString32(GetProductRegistryKey(), kKeyAlphabetSetting, 64 * sizeof(wchar_t));
  return KeyAlphabet(configured ? engb::Utf8FromWide(*configured) : std::string());
}

bool HandleInternalRequest(SOCKET socket, const std::string& name, const std::string& query, CHttpServer& server) {
  const auto parameters = ParseQuery(query);
  // Returns a pointer into parameters, or null when the query lacks the name; the map outlives its
  // uses below.
  auto parameter = [&parameters](const char* key) -> const std::string* {
    const auto found = parameters.find(key);
    return found == parameters.end() ? nullptr : &found->second;
  };
  const std::string* key = parameter("key");
  const bool fresh = key != nullptr && KeyIsFresh(*key, static_cast<std::int64_t>(std::time(nullptr)),
                                                   InternalRequestAlphabet());
  // A missing or stale key is treated like an unknown command: nothing goes to Kiv, and the caller
  // gets the same failure answer in both cases.
  const InternalCommand command = fresh ? InternalCommandOf(name) : InternalCommand::Unknown;

  // Declared before the switch because the reply is read from it after the command has run.
  COutgoingClient client(server.stopping());
  bool sent = false;
  switch (command) {
    case InternalCommand::RenewAgentId:
      // Without the id, or when no data can be made from it, sent stays false and the request ends
      // in the failure answer.
      if (const std::string* id = parameter("hx_agent_id")) {
        if (const auto data = RenewAgentIdData(*id)) sent = Send(server, client, "renew_hx_id", *data);
      }
      break;
    case InternalCommand::Pulse:
    case InternalCommand::GetApplied:
    case InternalCommand::Uninstall:
    case InternalCommand::Status:
    case InternalCommand::GetInstalledVps:
    case InternalCommand::GetUpdateInfo:
      // These commands differ only in name and carry no data.
      sent = Send(server, client, PlainCommandName(command), "");
      break;
    case InternalCommand::GetPolicyStatus:
      sent = Send(server, client, PlainCommandName(command), kModuleData);
      break;
    case InternalCommand::SetMirror:
      if (const std::string* master = parameter("master")) sent = SetMirrorWith(server, client, *master);
      break;
    case InternalCommand::ResetMirror:
      sent = ResetMirrorWith(server, client);
      break;
    case InternalCommand::GetMirror:
      sent = Send(server, client, "get_mirror", kModuleData);
      if (!sent) LogMessage("GetMirror failed");
      break;
    case InternalCommand::SetPolicyOverride:
      sent = OverrideWith(server, client);
      break;
    case InternalCommand::ResetPolicyOverride:
      sent = AllowWith(server, client);
      break;
    case InternalCommand::UpdateProxy:
      sent = UpdateProxyWith(server, client);
      break;
    case InternalCommand::Unknown:
      break;
  }
  LogMessage("COutgoingClient::SendCommand %s", sent ? "succeeded" : "failed");
  std::string answer;
  // The reply decides, not sent: whatever Kiv answered goes back to the caller unchanged.
  if (client.HasReply()) {
    answer = client.Reply();
    LogMessage("COutgoingClient::SendCommand %s", answer.c_str());
  } else {
    LogMessage("COutgoingClient::SendCommand no reply");
    answer = kNoReply;
  }
  const bool answered = SendResponse(socket, answer.data(), answer.size());
  // A plain text search: the request counts as successful when the answer was delivered and
  // contains "true" anywhere. {"success": false} therefore gives false.
  return answered && answer.find("true") != std::string::npos;
}
