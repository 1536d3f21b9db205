// Settings of the reporting library stand-in (values under the product key).
#pragma once

namespace rept {

inline constexpr wchar_t kJournal[] = L"ReptJournal";          // default <DataFolder>rept.jsonl
inline constexpr wchar_t kAvailable[] = L"ReptAvailable";      // DWORD, default 1: hands out the interface

}  // namespace rept
