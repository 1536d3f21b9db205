/*
 * Shows one message in a skinned modal dialog, or in a plain message box when there is no resource
 * module. ShowSkinnedMessage keeps the state on its stack and passes its address through
 * WM_INITDIALOG into the window's user data, where MessageProc finds it for later messages.
 * InitDialog fills in the texts, places the button and then applies skin and fonts.
 */
#include "tray/ui/skinned_message.h"

#include "common/brand_info.h"
#include "common/outside/uitext.h"
#include "tray/ui/base_dlg.h"
#include "tray/ui/center_on_desktop.h"
#include "tray/ui/ui_constants.h"

namespace engb::tray::ui {
namespace {

constexpr int kMaxMessageChars = 1024;
constexpr int kMaxLabelChars = 64;
constexpr int kHeadingPoints = 12;
constexpr int kTextPoints = 10;

struct SkinnedMessage {
  CBaseDlg skin;
  HMODULE resourceModule = nullptr;
  UINT stringId = 0;
};

// Hides the second button and centres the first one horizontally, labelled
// with the module's OK text.
void ArrangeButtons(HWND dialog, HMODULE module) {
  if (HWND second = ::GetDlgItem(dialog, IDC_MESSAGE_SECOND)) ::ShowWindow(second, SW_HIDE);
  HWND ok = ::GetDlgItem(dialog, IDC_MESSAGE_OK);
  if (!ok) return;
  // The client rectangle starts at 0, so its right edge is its width. A button 80 wide in a client
  // area of 400 goes to (400 - 80) / 2 = 160; its height above the bottom stays, since topLeft.y
  // is only converted from screen coordinates.
  RECT client{};
  RECT button{};
  ::GetClientRect(dialog, &client);
  ::GetWindowRect(ok, &button);
  POINT topLeft{button.left, button.top};
  ::ScreenToClient(dialog, &topLeft);
  const int width = button.right - button.left;
  ::SetWindowPos(ok, nullptr, (client.right - width) / 2, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  wchar_t label[kMaxLabelChars] = L"";
  // If the string is missing, the button keeps the label of the dialog template.
  if (::LoadStringW(module, IDS_MESSAGE_OK, label, kMaxLabelChars) > 0) ::SetWindowTextW(ok, label);
}

void InitDialog(HWND dialog, SkinnedMessage& state) {
  CenterOnDesktop(dialog);
  wchar_t message[kMaxMessageChars] = L"";
  // A missing string likewise leaves the template's text in place.
  if (::LoadStringW(state.resourceModule, state.stringId, message, kMaxMessageChars) > 0) {
    ::SetDlgItemTextW(dialog, IDC_MESSAGE_TEXT, message);
  }
  ::SetDlgItemTextW(dialog, IDC_MESSAGE_HEADING, GetBrandName());
  ::SetWindowTextW(dialog, GetBrandName());
  ArrangeButtons(dialog, state.resourceModule);
  state.skin.SetDialogSkin(dialog, kSkinMessage);
  state.skin.SetCloseButtonImage(dialog);
  // Has to come before the two calls that give these fonts to controls.
  state.skin.CreateFonts(dialog, kHeadingPoints, kTextPoints);
  state.skin.UseHeadingFont(dialog, {IDC_MESSAGE_HEADING});
  state.skin.UseTextFont(dialog, {IDC_MESSAGE_TEXT});
  state.skin.SubclassButtons(dialog);
}

INT_PTR CALLBACK MessageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    // The state is stored before this call, so messages that InitDialog causes already find it.
    InitDialog(dialog, *reinterpret_cast<SkinnedMessage*>(lParam));
    return TRUE;
  }
  auto* state = reinterpret_cast<SkinnedMessage*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA));
  if (!state) return 0;
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_MESSAGE_OK || LOWORD(wParam) == IDC_SKIN_CLOSE) {
        ::EndDialog(dialog, IDOK);
        // EndDialog only marks the dialog to end, so the window and the state both still exist
        // here.
        state->skin.ReleaseResources();
        return TRUE;
      }
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return state->skin.WhiteTextOnSkin(dialog, message, wParam, lParam);
    default:
      return state->skin.HandleMessage(dialog, message, wParam, lParam);
  }
}

}  // namespace

INT_PTR ShowSkinnedMessage(HMODULE resourceModule, HWND owner, UINT stringId, LANGID languageId) {
  if (!resourceModule) {
    wchar_t text[kMaxMessageChars] = L"";
    if (::LoadStringW(::GetModuleHandleW(nullptr), stringId, text, kMaxMessageChars) <= 0) return -1;
    if (languageId != 0) return ::MessageBoxExW(owner, text, GetBrandName(), MB_OK, languageId);
    return ::MessageBoxW(owner, text, GetBrandName(), MB_OK);
  }
  // A local is enough: DialogBoxParamW returns only after the dialog has ended.
  SkinnedMessage state;
  state.resourceModule = resourceModule;
  state.stringId = stringId;
  return ::DialogBoxParamW(resourceModule, MAKEINTRESOURCEW(IDD_SKINNED_MESSAGE), owner, &MessageProc,
                           reinterpret_cast<LPARAM>(&state));
}

}  // namespace engb::tray::ui
