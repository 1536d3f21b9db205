/*
 * Runs the online-backup dialog from WM_INITDIALOG to WM_NCDESTROY. InitDialog puts a pointer to
 * the state into the user data of the dialog and of the password box, where both window procedures
 * look it up. Opening checks the password first, then copies the selected entry's device id into
 * the state, from which LaunchOnlineBackupUi reads it. Key presses take the opposite way, from the
 * box to the dialog, which clears the error. The state must stay alive until the window is
 * destroyed or EndOnlineBackupDialog has taken the pointers out again.
 */
#include "tray/ui/online_backup_dlg.h"

#include "common/logging.h"
#include "common/outside/rulestore.h"
#include "common/outside/uitext.h"
#include "common/policy_access.h"
#include "tray/ui/center_on_desktop.h"
#include "tray/ui/core/online_backup_rules.h"
#include "tray/ui/dialog_texts.h"
#include "tray/ui/online_backup_ui.h"
#include "tray/ui/ui_constants.h"

#include <string>
#include <vector>

namespace engb::tray::ui {
namespace {

constexpr int kHeadingPoints = 14;
constexpr int kTextPoints = 10;
constexpr int kPasswordChars = 64;  // 63 and the terminator
constexpr int kLabelChars = 256;
constexpr int kWarningIconSize = 16;
constexpr COLORREF kWhite = RGB(255, 255, 255);

OnlineBackupDialog* StateOf(HWND window) {
  return reinterpret_cast<OnlineBackupDialog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Gives control 1003 its own procedure back.
void RestorePasswordBox(OnlineBackupDialog& state) {
  // Null means that the box was never subclassed or is already restored. So WM_DESTROY of the box,
  // Cancel and EndOnlineBackupDialog may each call this, in any order and more than once.
  if (!state.previousPasswordProc) return;
  if (::IsWindow(state.passwordBox)) {
    ::SetWindowLongPtrW(state.passwordBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state.previousPasswordProc));
    ::SetWindowLongPtrW(state.passwordBox, GWLP_USERDATA, 0);
  }
  state.previousPasswordProc = nullptr;
}

// Control 1003: every key press also reaches the dialog (which clears the
// error) before the box handles it.
LRESULT CALLBACK PasswordBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  OnlineBackupDialog* state = StateOf(box);
  // Taken before the WM_DESTROY step below, which sets previousPasswordProc to null while this
  // last message still has to be passed on.
  WNDPROC previous = state ? state->previousPasswordProc : nullptr;
  // With no state attached, the window class's own procedure keeps the box working.
  if (!previous) previous = reinterpret_cast<WNDPROC>(::GetClassLongPtrW(box, GCLP_WNDPROC));
  if (state && message == WM_KEYDOWN) ::SendMessageW(::GetParent(box), WM_KEYDOWN, 0, 0);
  if (state && message == WM_DESTROY) RestorePasswordBox(*state);
  return ::CallWindowProcW(previous, box, message, wParam, lParam);
}

// The limit of 63 matches the buffer of CheckPassword: a paste of 70 characters is cut in the box,
// where the user can see it, and not silently while being copied into 64 places.
void SubclassPasswordBox(HWND dialog, OnlineBackupDialog& state) {
  state.passwordBox = ::GetDlgItem(dialog, IDC_BACKUP_PASSWORD);
  if (!state.passwordBox) return;
  // What the box shows is what is checked.
  ::SendMessageW(state.passwordBox, EM_SETLIMITTEXT, kPasswordChars - 1, 0);
  ::SetWindowLongPtrW(state.passwordBox, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  // The user data is set before the procedure, so PasswordBoxProc finds the state from its first
  // message on.
  state.previousPasswordProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(state.passwordBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PasswordBoxProc)));
}

// The account's devices, this computer named by string 330; this computer's
// entry is selected, else the first.
void FillDeviceList(HWND dialog, HMODULE module) {
  const int thisDevice = ThisDeviceId();
  // These records are used until the end of the loop below, well after the database is closed, so
  // FreeRecords has to come after the loop.
  std::vector<CDeviceBackupDetail*> records;
  {
    CPolicyDB db(PolicyAccessCode().c_str(), kPolicyDbRead, kPolicyDbBusyMs);
    db.GetDeviceBackupDetails(records, nullptr, -1);
    db.CloseDB();
  }
  LogMessage(kLogBackupDeviceCount, static_cast<int>(records.size()));

  wchar_t thisComputer[kLabelChars] = L"";
  ::LoadStringW(module, IDS_BACKUP_THIS_COMPUTER, thisComputer, kLabelChars);
  HWND list = ::GetDlgItem(dialog, IDC_BACKUP_DEVICES);
  LRESULT thisEntry = CB_ERR;
  for (const CDeviceBackupDetail* record : records) {
    const wchar_t* name = record->GetDeviceName();
    if (name == nullptr || *name == L'\0') continue;
    const bool isThisComputer = record->GetDeviceId() == thisDevice;
    const std::wstring label = DeviceLabel(name, isThisComputer, thisComputer);
    // Index -1 appends without sorting, so an entry number kept in thisEntry stays right as more
    // are added. Entry numbers are not record numbers: for ids 7, 9 and 4 with 9 nameless, entry 0
    // is device 7 and entry 1 is device 4. That is why the id is stored with the entry, for Open
    // to read back.
    const LRESULT entry = ::SendMessageW(list, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(label.c_str()));
    // CB_ERR and CB_ERRSPACE are both negative; without an entry there is nowhere to store the id.
    if (entry < 0) continue;
    ::SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(entry), static_cast<LPARAM>(record->GetDeviceId()));
    LogMessage(kLogBackupItemData, record->GetDeviceId());
    // Should several records carry this computer's id, the first one listed is selected.
    if (isThisComputer && thisEntry < 0) thisEntry = entry;
  }
  FreeRecords(records);
  // By position: a search by label would also take another device whose
  // name begins with this computer's label.
  ::SendMessageW(list, CB_SETCURSEL, thisEntry >= 0 ? static_cast<WPARAM>(thisEntry) : 0, 0);
}

// Redraws the skin where control id lies.
void RedrawControlArea(HWND dialog, int id) {
  HWND control = ::GetDlgItem(dialog, id);
  if (!control) return;
  // GetWindowRect answers in screen coordinates; MapWindowPoints converts the rectangle, as two
  // points, to the dialog's. RDW_UPDATENOW paints before the call returns.
  RECT area{};
  ::GetWindowRect(control, &area);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
  ::RedrawWindow(dialog, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void ShowError(HWND dialog, HMODULE module, const PasswordCheckView& view) {
  wchar_t text[kLabelChars] = L"";
  // Id 0 leaves the text empty, which removes an earlier error.
  if (view.errorStringId != 0) ::LoadStringW(module, view.errorStringId, text, kLabelChars);
  ::SetDlgItemTextW(dialog, IDC_BACKUP_ERROR, text);
  RedrawControlArea(dialog, IDC_BACKUP_ERROR);
  ::ShowWindow(::GetDlgItem(dialog, IDC_BACKUP_WARNING), view.warningIcon ? SW_SHOW : SW_HIDE);
}

// Checks the password in control 1003 against the backup account and shows
// what a failure means. True when it is right.
bool CheckPassword(HWND dialog, HMODULE module) {
  wchar_t password[kPasswordChars] = L"";
  ::GetDlgItemTextW(dialog, IDC_BACKUP_PASSWORD, password, kPasswordChars);
  // An empty box keeps this value and is refused without opening the database. An account that
  // cannot be read gives kPasswordNotSet instead.
  int result = kPasswordWrong;
  if (password[0] != L'\0') {
    CPolicyDB db(PolicyAccessCode().c_str(), kPolicyDbRead, kPolicyDbBusyMs);
    CAccountBackupDetail account;
    result = db.GetAccountBackupDetails(account) ? account.IsValidPassword(password) : kPasswordNotSet;
  }
  ::SecureZeroMemory(password, sizeof(password));
  // The buffer is already wiped here, whether the password was right, wrong or empty.
  // SecureZeroMemory is used because a compiler may drop a plain memset of memory that is not read
  // again.
  const PasswordCheckView view = ViewOfPasswordCheck(result);
  if (!view.passes) ShowError(dialog, module, view);
  return view.passes;
}

void ClearError(HWND dialog) {
  ::SetDlgItemTextW(dialog, IDC_BACKUP_ERROR, L"");
  RedrawControlArea(dialog, IDC_BACKUP_ERROR);
  ::ShowWindow(::GetDlgItem(dialog, IDC_BACKUP_WARNING), SW_HIDE);
}

void InitDialog(HWND dialog, OnlineBackupDialog& state) {
  // Both fields hold the same window but end at different times: dialog is cleared once EndDialog
  // has been called, window only at WM_NCDESTROY. In between the window still exists and receives
  // messages.
  state.dialog = dialog;
  state.window = dialog;
  ::SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  CenterOnDesktop(dialog);
  state.skin.SetDialogSkin(dialog, kSkinOnlineBackup);
  state.skin.SetCloseButtonImage(dialog);
  SubclassPasswordBox(dialog, state);
  FillDeviceList(dialog, state.resourceModule);
  // The static control only borrows the icon, so the state keeps ownership for as long as the
  // control may draw it.
  state.warningIcon.reset(static_cast<HICON>(::LoadImageW(state.resourceModule, MAKEINTRESOURCEW(IDI_BACKUP_WARNING),
                                                          IMAGE_ICON, kWarningIconSize, kWarningIconSize, 0)));
  ::SendDlgItemMessageW(dialog, IDC_BACKUP_WARNING, STM_SETICON, reinterpret_cast<WPARAM>(state.warningIcon.get()),
                        0);
  // The fonts have to exist before UseHeadingFont and UseTextFont hand them to the controls.
  state.skin.CreateFonts(dialog, kHeadingPoints, kTextPoints);
  state.skin.UseHeadingFont(dialog, {IDC_BACKUP_HEADING});
  state.skin.UseTextFont(dialog, {IDC_BACKUP_INTRO, IDC_BACKUP_DEVICE_LABEL, IDC_BACKUP_ERROR,
                                  IDC_BACKUP_PASSWORD_LABEL});
  state.skin.SubclassButtons(dialog);
}

void Open(HWND dialog, OnlineBackupDialog& state) {
  // A failed check has already shown its error; the dialog stays open for another try.
  if (!CheckPassword(dialog, state.resourceModule)) return;
  HWND list = ::GetDlgItem(dialog, IDC_BACKUP_DEVICES);
  const LRESULT entry = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  // In an empty list nothing is selected, and selectedDeviceId keeps its -1.
  if (entry != CB_ERR) {
    state.selectedDeviceId = static_cast<int>(::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(entry), 0));
    LogMessage(kLogBackupSelectedDevice, state.selectedDeviceId);
  }
  LaunchOnlineBackupUi(state);
  ::EndDialog(dialog, IDOK);
  // Tells EndOnlineBackupDialog that there is nothing left to cancel.
  state.dialog = nullptr;
}

// Serves both the user's cancelling and EndOnlineBackupDialog.
void Cancel(HWND dialog, OnlineBackupDialog& state) {
  RestorePasswordBox(state);
  state.skin.ReleaseResources();
  ::EndDialog(dialog, IDCANCEL);
  state.dialog = nullptr;
}

}  // namespace

INT_PTR CALLBACK OnlineBackupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InitDialog(dialog, *reinterpret_cast<OnlineBackupDialog*>(lParam));
    return TRUE;
  }
  OnlineBackupDialog* state = StateOf(dialog);
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG has stored the state, and others may
  // follow after it was detached.
  if (!state) return 0;
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        // The dialog manager turns Enter into IDOK, when no other default button is set, and
        // Escape into IDCANCEL.
        case IDOK:
        case IDC_BACKUP_OPEN:
          Open(dialog, *state);
          return TRUE;
        case IDCANCEL:
        case IDC_SKIN_CLOSE:
        case IDC_BACKUP_CANCEL:
          Cancel(dialog, *state);
          return TRUE;
        default:
          return 0;
      }
    // Sent by PasswordBoxProc with both parameters 0, so it says that a key was pressed but not
    // which.
    case WM_KEYDOWN:
      ClearError(dialog);
      return 1;
    // Non-zero keeps the default handling from filling the background.
    case WM_ERASEBKGND:
      return 1;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      ::SetTextColor(dc, kWhite);
      // For this message the result is the brush for the control's background, not a handled flag.
      return reinterpret_cast<INT_PTR>(state->skin.PrepareSkinnedControl(dialog, dc, reinterpret_cast<HWND>(lParam)));
    }
    case WM_NCDESTROY:
      state->window = nullptr;
      return 0;
    default:
      return state->skin.HandleMessage(dialog, message, wParam, lParam);
  }
}

// After a normal end both fields are null and nothing happens. If the dialog is still open, Cancel
// only marks it to end, so the window outlives that call; clearing its user data makes later
// messages skip the state.
void EndOnlineBackupDialog(OnlineBackupDialog& state) {
  if (state.dialog) Cancel(state.dialog, state);
  if (state.window) {
    RestorePasswordBox(state);
    ::SetWindowLongPtrW(state.window, GWLP_USERDATA, 0);
    state.window = nullptr;
  }
}

}  // namespace engb::tray::ui
