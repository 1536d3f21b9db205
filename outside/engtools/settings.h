// Settings of the Engtools stand-in (values under the product key).
#pragma once

namespace engtools {

inline constexpr wchar_t kJournal[] = L"EngtoolsJournal";      // default <DataFolder>engtools.jsonl
inline constexpr wchar_t kAvailable[] = L"EngtoolsAvailable";  // DWORD, default 1: hands out the component

}  // namespace engtools
