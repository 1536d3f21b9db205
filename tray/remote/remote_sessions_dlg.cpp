/*
 * Runs the modal session list and keeps it current with a timer. OnInitDialog fills the device
 * fields, adds the columns and posts a first timer message; each WM_TIMER then rebuilds the rows
 * from BuildSessionList. Close and the closing commands go through End, whose m_bEnded flag stops
 * further refreshes and a second end. RunRemoteSessionsDialog keeps the current dialog in
 * g_openDialog and closes an earlier one before it opens the next.
 */
#include "tray/remote/remote_sessions_dlg.h"

#include "common/outside/rulestore.h"
#include "common/outside/uitext.h"
#include "common/policy_access.h"
#include "tray/main_window_ids.h"
#include "tray/remote/remote_ui_constants.h"
#include "tray/remote/session_list.h"
#include "tray/ui/center_on_desktop.h"
#include "tray/ui/ui_constants.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <iterator>
#include <memory>

using namespace engb::remote;

namespace {

constexpr int kTitleChars = 64;

struct Column {
  UINT title;
  const wchar_t* fallback;
  int width;
};

// The position is the column number. RefreshList writes the start to column 1 and the duration to
// column 2, so a new order here needs the same change there.
constexpr Column kColumns[] = {
    {IDS_SESSIONS_NAME, kNameColumnFallback, kNameColumnWidth},
    {IDS_SESSIONS_CONNECTED, kStartColumnFallback, kStartColumnWidth},
    {IDS_SESSIONS_DURATION, kDurationColumnFallback, kDurationColumnWidth},
};

// The start time and the duration are never cut: their column grows to its
// widest text. The name column keeps its width (names may be long).
void WidenToContent(HWND list, int column) {
  const int minimum = kColumns[column].width;
  ListView_SetColumnWidth(list, column, LVSCW_AUTOSIZE);
  // LVSCW_AUTOSIZE measures the items and not the title, so an empty list would shrink the column;
  // the table's width is the lower bound.
  if (ListView_GetColumnWidth(list, column) < minimum) ListView_SetColumnWidth(list, column, minimum);
}

// The dialog that is open now (UI thread only).
CRemoteSessionsDlg* g_openDialog = nullptr;

}  // namespace

CRemoteSessionsDlg::CRemoteSessionsDlg(SecondsClock clock)
    : m_clock(clock ? std::move(clock) : SecondsClock(SystemSeconds)) {}

INT_PTR CRemoteSessionsDlg::DoModal(HMODULE resourceModule, HWND owner) {
  // The list view's window class must be registered before the template creates the control, or
  // the dialog cannot be created.
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  m_hResources = resourceModule;
  m_hOwner = owner;
  const INT_PTR result = ::DialogBoxParamW(resourceModule, MAKEINTRESOURCEW(IDD_REMOTE_SESSIONS), owner,
                                           &DialogProc, reinterpret_cast<LPARAM>(this));
  // The window is gone by now, so a later Close must not use its handle.
  m_hDialog = nullptr;
  return result;
}

// May be called before, during or after the dialog's run: End is skipped without a live window or
// after an earlier end, while m_reporting is released in each case.
void CRemoteSessionsDlg::Close() {
  if (m_hDialog != nullptr && !m_bEnded) End(m_hDialog);
  m_reporting.Release();
}

void CRemoteSessionsDlg::OnInitDialog(HWND dialog) {
  m_hDialog = dialog;
  engb::tray::ui::CenterOnDesktop(dialog);
  m_skin.SetDialogSkin(dialog, engb::tray::ui::kSkinRemoteSessions);
  m_skin.SetCloseButtonImage(dialog);
  if (m_skin.CreateFonts(dialog, kHeadingPoints, kTextPoints)) {
    m_skin.UseHeadingFont(dialog, {IDC_SESSIONS_HEADING});
    m_skin.UseTextFont(dialog, {IDC_SESSIONS_DEVICE_LABEL, IDC_SESSIONS_DEVICE_NAME, IDC_SESSIONS_GROUP_NAME,
                                IDC_SESSIONS_ALLOW, IDC_SESSIONS_GROUP_LABEL, IDC_SESSIONS_LIST_LABEL,
                                IDC_SESSIONS_NOTE});
  }
  // A themed check box would ignore the white text on the skin.
  ::SetWindowTheme(::GetDlgItem(dialog, IDC_SESSIONS_ALLOW), L"", L"");
  ShowThisDevice(dialog);

  HWND list = ::GetDlgItem(dialog, IDC_SESSIONS_LIST);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
  ListView_SetBkColor(list, kListBackground);
  ListView_SetTextBkColor(list, kListBackground);
  ListView_SetTextColor(list, kListText);
  AddColumns(list);

  ::PostMessageW(dialog, WM_TIMER, 0, 0);  // the first refresh, once the dialog shows
  ::SetTimer(dialog, kSessionsTimerId, kSessionsRefreshMs, nullptr);
  m_skin.SubclassButtons(dialog);
}

// m_bAllowRemote records the state shown at the start, which OnCommand compares with later clicks.
// When the device cannot be read, the controls keep what the template gave them.
void CRemoteSessionsDlg::ShowThisDevice(HWND dialog) {
  CDevice device;
  {
    CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
    if (!db.GetThisDevice(device)) return;
  }
  if (device.GetDisplayName() != nullptr) ::SetDlgItemTextW(dialog, IDC_SESSIONS_DEVICE_NAME, device.GetDisplayName());
  if (device.GetGroupName() != nullptr) ::SetDlgItemTextW(dialog, IDC_SESSIONS_GROUP_NAME, device.GetGroupName());
  if (device.GetAllowRemoteConnection() == 1) {
    ::CheckDlgButton(dialog, IDC_SESSIONS_ALLOW, BST_CHECKED);
    m_bAllowRemote = true;
  }
}

void CRemoteSessionsDlg::AddColumns(HWND list) const {
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    wchar_t title[kTitleChars] = L"";
    // LoadStringW returns 0 for a missing string; the fallback is then cut to 63 characters and
    // its NUL.
    if (::LoadStringW(m_hResources, kColumns[i].title, title, kTitleChars) <= 0) {
      ::lstrcpynW(title, kColumns[i].fallback, kTitleChars);
    }
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = kColumns[i].width;
    column.pszText = title;
    column.iSubItem = i;
    ListView_InsertColumn(list, i, &column);
  }
}

void CRemoteSessionsDlg::RefreshList(HWND dialog) {
  // KillTimer does not take back a WM_TIMER already in the queue, so one can still arrive after
  // End.
  if (m_bEnded) return;
  HWND list = ::GetDlgItem(dialog, IDC_SESSIONS_LIST);
  // The list is rebuilt from nothing each time, so a selected row does not stay selected.
  ListView_DeleteAllItems(list);
  // One clock reading serves all rows, so the durations of a refresh agree with each other.
  std::vector<SessionRow> rows = SessionRows(BuildSessionList(m_reporting, this, nullptr), m_clock());
  for (SessionRow& row : rows) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = ListView_GetItemCount(list);
    item.pszText = row.name.data();
    // The other columns are set through the returned index, which is where the row really went; a
    // row that could not be inserted is skipped.
    const int index = ListView_InsertItem(list, &item);
    if (index < 0) continue;
    ListView_SetItemText(list, index, 1, row.started.data());
    ListView_SetItemText(list, index, 2, row.duration.data());
  }
  // Done after the rows are in, because the widths come from their texts.
  WidenToContent(list, 1);
  WidenToContent(list, 2);
}

bool CRemoteSessionsDlg::OnCommand(HWND dialog, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDOK:
    case IDCANCEL:
    case IDC_SKIN_CLOSE:
    case IDC_SESSIONS_CLOSE:
      End(dialog);
      return true;
    case IDC_SESSIONS_ALLOW: {
      if (HIWORD(wParam) != BN_CLICKED) return false;
      const bool allowed = ::IsDlgButtonChecked(dialog, IDC_SESSIONS_ALLOW) == BST_CHECKED;
      // Only a real change is posted to the owner: a click that leaves the box as m_bAllowRemote
      // already has it sends nothing.
      if (allowed != m_bAllowRemote) {
        m_bAllowRemote = allowed;
        ::PostMessageW(m_hOwner, engb::tray::kMsgSetAllowRemoteConnection, allowed ? 1 : 0, 0);
      }
      return true;
    }
    default:
      return false;
  }
}

void CRemoteSessionsDlg::End(HWND dialog) {
  // Set first, so a refresh or Close that comes in from here on finds the dialog already ended.
  m_bEnded = true;
  ::KillTimer(dialog, kSessionsTimerId);
  m_skin.ReleaseResources();
  ::EndDialog(dialog, IDCANCEL);
}

INT_PTR CALLBACK CRemoteSessionsDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The object must be reachable through the user data before OnInitDialog, whose calls can send
  // messages back here, such as WM_CTLCOLORSTATIC for the labels.
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    reinterpret_cast<CRemoteSessionsDlg*>(lParam)->OnInitDialog(dialog);
    return TRUE;
  }
  auto* self = reinterpret_cast<CRemoteSessionsDlg*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA));
  if (self == nullptr) return 0;
  switch (message) {
    // The timer id is not looked at, so the message posted with id 0 refreshes the list just as
    // the timer's own does.
    case WM_TIMER:
      self->RefreshList(dialog);
      return TRUE;
    case WM_COMMAND:
      if (self->OnCommand(dialog, wParam)) return TRUE;
      break;
    case WM_ERASEBKGND:
    case WM_KEYDOWN:
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return self->m_skin.WhiteTextOnSkin(dialog, message, wParam, lParam);
    default:
      break;
  }
  return self->m_skin.HandleMessage(dialog, message, wParam, lParam);
}

void RunRemoteSessionsDialog(HMODULE resourceModule, HWND owner) {
  // When this runs inside the open dialog's message loop, that dialog's DoModal returns only after
  // the new one has ended; its object stays alive in the outer call until then.
  if (g_openDialog != nullptr) g_openDialog->Close();
  auto dialog = std::make_unique<CRemoteSessionsDlg>();
  g_openDialog = dialog.get();
  dialog->DoModal(resourceModule, owner);
  // An outer call that resumes after a nested one finds another value here and must leave it
  // alone; only the call that set the pointer clears it.
  if (g_openDialog == dialog.get()) g_openDialog = nullptr;
}
