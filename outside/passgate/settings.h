// Settings of the authentication library stand-in (values under the product
// key): where it journals its calls and what its operations answer.
#pragma once

namespace passgate {

inline constexpr wchar_t kJournal[] = L"PassgateJournal";                  // default <DataFolder>passgate.jsonl
inline constexpr wchar_t kInstanceAvailable[] = L"PassgateAvailable";      // DWORD, default 1
inline constexpr wchar_t kAssignAfbSettings[] = L"PassgateAssignAfbSettings";  // DWORD result, default 1
inline constexpr wchar_t kSubmitAlert[] = L"PassgateSubmitAlert";          // DWORD result, default 1
inline constexpr wchar_t kLastScanTime[] = L"PassgateLastScanTime";        // DWORD seconds since 1970; absent: none
inline constexpr wchar_t kLastScanInfections[] = L"PassgateLastScanInfections";  // DWORD, default 0

}  // namespace passgate
