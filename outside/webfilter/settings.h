// Settings of the web-filter library stand-in (values under the product key).
#pragma once

namespace webfilter {

inline constexpr wchar_t kJournal[] = L"WebFilterJournal";      // default <DataFolder>webfilter.jsonl
inline constexpr wchar_t kResult[] = L"WebFilterResult";        // DWORD, the handler's result; default 1
inline constexpr wchar_t kReplyData[] = L"WebFilterReplyData";  // hex bytes of the answer; default none

}  // namespace webfilter
