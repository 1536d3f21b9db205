// Fixed values of the remote-support dialogs: timers, fonts, the list
// view's columns and their fallback titles. Dialog and control ids are in
// common/outside/uitext.h, the skins in tray/ui/ui_constants.h.
#pragma once

#include <windows.h>

namespace engb::remote {

// The consent dialog's countdown: one tick a second.
inline constexpr UINT_PTR kConsentTimerId = 123;
inline constexpr UINT kConsentTickMs = 1000;

// The session dialog refreshes its list on this timer.
inline constexpr UINT_PTR kSessionsTimerId = 275;
inline constexpr UINT kSessionsRefreshMs = 10000;

// Both dialogs: heading and text fonts, in points.
inline constexpr int kHeadingPoints = 16;
inline constexpr int kTextPoints = 10;

// The administrator's text in the consent message when the policy has none.
inline constexpr wchar_t kConsentNoText[] = L"None";

// Columns of the session list: widths in pixels (a column is widened when
// its texts need more) and the titles used when the resource library has
// no string.
inline constexpr int kNameColumnWidth = 150;
inline constexpr int kStartColumnWidth = 100;
inline constexpr int kDurationColumnWidth = 100;
inline constexpr wchar_t kNameColumnFallback[] = L"Name";
inline constexpr wchar_t kStartColumnFallback[] = L"Connected";
inline constexpr wchar_t kDurationColumnFallback[] = L"Duration";

// The session list's colours, matched to the skin's body.
inline constexpr COLORREF kListBackground = RGB(28, 36, 52);
inline constexpr COLORREF kListText = RGB(255, 255, 255);

}  // namespace engb::remote
