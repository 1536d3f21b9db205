// Settings of the safe-restart library stand-in (values under the product key).
#pragma once

namespace restartkit {

inline constexpr wchar_t kAnswer[] = L"RestartkitAnswer";    // DWORD result, default 0
inline constexpr wchar_t kJournal[] = L"RestartkitJournal";  // default <DataFolder>restartkit.jsonl

}  // namespace restartkit
