// Fixed texts of remote support: log lines, the web API's methods, request
// bodies and reply keys. Each text is written here once.
#pragma once

namespace engb::remote {

// Log lines.
inline constexpr char kLogLoginInvalidUrl[] = "CIslWebApi::LoginAndGetSessionId() Invalid URL";
inline constexpr char kLogOpenConnectionFailed[] = "CIslWebApi::OpenConnection() failed";
inline constexpr char kLogSessionInfoFailed[] = "CIslWebApi::GetSessionInfo() failed";
inline constexpr char kLogCreateRequestFailed[] = "Create RemoteAccessRequest failed";
// Two blanks before "failed".
inline constexpr char kLogConsentSendFailed[] = "SendMsgToServer(ID_REMOTE_IT_USER_CONSENT_RESPONSE)  failed";

// Web API requests: the query appended to the base address.
inline constexpr char kLoginQuery[] = "?method=utils/login/1&he=JSON1&heo=JSON1";
inline constexpr char kMethodQuery[] = "?method=";
inline constexpr char kSessionInfoMethod[] = "isllight/session/info/1";
inline constexpr char kSessionQuery[] = "&hs=";
inline constexpr char kEncodingQuery[] = "&he=JSON1&heo=JSON1";

// Request bodies, split where the values go in.
inline constexpr char kLoginBodyStart[] = "{\"user\": \"";
inline constexpr char kLoginBodyMiddle[] = "\",\"pwd\": \"";
inline constexpr char kLoginBodyEnd[] = "\"}";
inline constexpr char kSessionInfoBodyStart[] = "{\"databaseId\": \"";
inline constexpr char kSessionInfoBodyEnd[] = "\",\"rights\": \"show\"}";
// A request body is at most this long (a 1024-byte buffer with its
// terminator).
inline constexpr unsigned kMaxBodyLength = 1023;

// Reply keys and values.
inline constexpr char kReplyCodeKey[] = "\"code\"";
inline constexpr char kReplyCodeOk[] = "OK";
inline constexpr char kReplySessionIdKey[] = "\"sid\"";
inline constexpr char kReplyStatusKey[] = "\"status\"";
inline constexpr char kReplyStatusActive[] = "active";

}  // namespace engb::remote
