// The commands the service sends to Kiv on behalf of the management agent:
// update mirror, policy override, proxy, agent identifier, status queries.
// They come from internal requests (the service's own command line, through
// the loopback server) and from policy-change notifications.
//
// Every command goes through a fresh COutgoingClient and reports whether Kiv
// answered; failures are logged and never retried here.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

class CHttpServer;
class COutgoingClient;

bool SetMirror(CHttpServer& server, const std::string& host);
bool ResetMirror(CHttpServer& server);
// The mirror host Kiv uses now; empty when it has none or cannot say.
std::string GetMirror(CHttpServer& server);
bool OverrideAvPolicyAndDisable(CHttpServer& server);
bool AllowAvPolicy(CHttpServer& server);
// "set_proxy" with the shared proxy record when a usable proxy is in use,
// else "reset_proxy".
bool UpdateProxy(CHttpServer& server);
bool UpdateProxyWith(CHttpServer& server, COutgoingClient& client);

// Sends renew_hx_id when the agent asked for it ("RNW" is 1 in the agent's
// key) and clears the request after a successful send.
void RenewAgentIdIfRequested(CHttpServer& server);
// Points Kiv at the LAN's master agent as its update mirror, or resets the
// mirror when the LAN has none.
void UpdateMirror(CHttpServer& server);

// Bits of a policy-change notification, handled in this order.
enum PolicyChangeFlags : std::uint32_t {
  kPolicyChangeApplied = 0x20,
  kPolicyChangeAgentAndMirror = 0x2000000,
  kPolicyChangeAvService = 0x4000000,
  kPolicyChangeProxy = 0x4,
};
void HandlePolicyChange(CHttpServer& server, std::uint32_t flags);

// Answers an internal request (name and query of a request on the loopback
// server); true when the answer says success and was sent.
bool HandleInternalRequest(SOCKET socket, const std::string& name, const std::string& query, CHttpServer& server);

// The key alphabet shared with the callers of internal requests (a setting,
// "InternalRequestAlphabet", with the product's default).
std::string InternalRequestAlphabet();
