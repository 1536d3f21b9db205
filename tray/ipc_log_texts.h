// The log lines of the tray's pipe layer, character for character.
#pragma once

namespace engb::tray::log_texts {

inline constexpr char kCannotLoadCorekit[] = "Unable to load Corekit.dll";
inline constexpr char kCannotLoadPipelink[] = "Unable to load Pipelink.dll";
inline constexpr char kCannotLoadRulecache[] = "Unable to load Rulecache.dll";
inline constexpr char kClientManagerClientFailed[] = "Failed to start the clientmanager client pipe";
inline constexpr char kWebFilterClientFailed[] = "Failed to start the webfilter client pipe";
inline constexpr char kStoppingClientManager[] = "Calling ClientManager StopClient";
inline constexpr char kStoppingWebFilter[] = "Calling WebFilter StopClient";
inline constexpr char kSendFailed[] = "SendMsgToServer failed";
// Two blanks before "failed" in both.
inline constexpr char kConsentResponseFailed[] = "SendMsgToServer(ID_REMOTE_IT_USER_CONSENT_RESPONSE)  failed";
inline constexpr char kAllowRemoteConnectionFailed[] = "SendMsgToServer(ID_SET_ALLOW_REMOTE_CONNECTION)  failed";

}  // namespace engb::tray::log_texts
