// Fixed names and texts of the tray's skinned dialogs and popups: skin file
// names (below "images\<brand id>", see skin_image_path.h), the popup
// background, the popup window class, and the log texts of this folder.
#pragma once

namespace engb::tray::ui {

// Skins of the dialogs, each stretched over its whole dialog.
inline constexpr wchar_t kSkinCloseButton[] = L"\\close.bmp";
inline constexpr wchar_t kSkinMessage[] = L"\\MessageBoxBackground.bmp";
inline constexpr wchar_t kSkinAbout[] = L"\\traynote_about_bkg_nt.bmp";
inline constexpr wchar_t kSkinOnlineBackup[] = L"\\Open_OLB.bmp";
inline constexpr wchar_t kSkinRemoteConsent[] = L"\\RemoteIT_Consent_bkgnd.bmp";
inline constexpr wchar_t kSkinRemoteSessions[] = L"\\Remote_IT.bmp";

// The popups' background, in the images folder itself (not per brand).
inline constexpr wchar_t kPopupBackground[] = L"\\traynote_bkg.jpg";

// Each popup registers a window class of its own with this name and a number.
inline constexpr wchar_t kPopupClassFormat[] = L"Tolvane_Tray_Notification_%d";

// Log texts.
inline constexpr char kLogSkinNotLoaded[] = "SetDialogSkin: ERROR - could not load file %S (%d)";
inline constexpr char kLogHeadingFontFailed[] = "CreateHeadingFont failed with %d";
inline constexpr char kLogTextFontFailed[] = "CreateTextFont failed with %d";
inline constexpr char kLogPopupLinkRefused[] = "CTNotification: link not opened, not a web page: %s";

}  // namespace engb::tray::ui
