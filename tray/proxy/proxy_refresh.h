// The tray's proxy refresh: rewrites the machine-wide proxy record from the
// policy and, when the policy asks for it, from proxy detection.
//
// The main window runs it on its proxy timer (every 10 minutes, and once
// after start-up) and when the client manager announces a proxy policy
// change, always on the user-interface thread:
//   engb::tray::Refresh(ProcessProxyConfig());
// Detection may wait for the network (a script download ends after 30
// seconds at the latest).
#pragma once

class ProxyConfig;

namespace engb::tray {

// Reads the policy in force; with a proxy mode above 1 the record takes the
// policy's mode, source and (for source 1) address, and for source 2 (the
// policy's browser), 3 (the policy's script) and 4 (automatic detection) the
// detected host, port and type. Without a readable policy or with mode 0 or
// 1 the record is all zero. Nothing happens when the record cannot be
// opened.
void Refresh(ProxyConfig& config);

}  // namespace engb::tray
