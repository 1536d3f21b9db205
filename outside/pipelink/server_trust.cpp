/*
 * Reads the user SID out of a process token and decides whether that user may serve a pipe.
 * ProcessUser and CurrentUser both go through TokenUser and get their own copy of the SID bytes. A
 * failed read gives an empty vector, for which IsTrustedServerUser answers false.
 */
#include "outside/pipelink/server_trust.h"

#include "common/win/unique_handle.h"

#include <sddl.h>

namespace pipelink {
namespace {

SidBytes TokenUser(HANDLE process) {
  engb::unique_handle token;
  if (!::OpenProcessToken(process, TOKEN_QUERY, token.put())) return {};
  // The first query passes no buffer and is expected to fail; it yields the size for the second.
  DWORD size = 0;
  ::GetTokenInformation(token.get(), ::TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> buffer(size);
  if (!::GetTokenInformation(token.get(), ::TokenUser, buffer.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  if (!::IsValidSid(sid)) return {};
  const DWORD length = ::GetLengthSid(sid);
  const auto* bytes = static_cast<const BYTE*>(sid);
  return SidBytes(bytes, bytes + length);
}

bool Valid(const SidBytes& sid) {
  // A SID has 8 fixed bytes plus 4 for each subauthority, so S-1-5-18 must fill exactly 12.
  return sid.size() >= 8 && ::IsValidSid(const_cast<BYTE*>(sid.data())) &&
         ::GetLengthSid(const_cast<BYTE*>(sid.data())) == sid.size();
}

}  // namespace

SidBytes ProcessUser(DWORD processId) {
  engb::unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return {};
  return TokenUser(process.get());
}

SidBytes CurrentUser() { return TokenUser(::GetCurrentProcess()); }

bool IsTrustedServerUser(const SidBytes& serverUser, const SidBytes& clientUser) {
  if (!Valid(serverUser)) return false;
  PSID server = const_cast<BYTE*>(serverUser.data());
  // LocalSystem passes before clientUser is looked at, even if that is empty.
  if (::IsWellKnownSid(server, WinLocalSystemSid)) return true;
  return Valid(clientUser) && ::EqualSid(server, const_cast<BYTE*>(clientUser.data()));
}

std::wstring SidText(const SidBytes& sid) {
  if (!Valid(sid)) return std::wstring();
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(const_cast<BYTE*>(sid.data()), &text)) return std::wstring();
  // The text comes from LocalAlloc; owner frees it after the return value is built.
  engb::unique_hlocal owner(text);
  return text;
}

}  // namespace pipelink
