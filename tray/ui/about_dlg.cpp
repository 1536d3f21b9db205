/*
 * Shows the about box as a modal dialog and fills in its version and company name. ShowAbout
 * passes one static object to DialogProc, which stores the pointer with the window and forwards
 * later messages to that object or its skin. A file-wide flag, set during initialization and
 * cleared at the end, keeps a second box from opening.
 */
#include "tray/ui/about_dlg.h"

#include "common/core/product_version.h"
#include "common/outside/rulestore.h"
#include "common/outside/uitext.h"
#include "common/policy_access.h"
#include "common/resource_module.h"
#include "tray/ui/center_on_desktop.h"
#include "tray/ui/dialog_texts.h"
#include "tray/ui/ui_constants.h"

#include <cwchar>
#include <string>

namespace engb::tray::ui {
namespace {

constexpr int kHeadingPoints = 12;
constexpr int kTextPoints = 8;
constexpr int kCopyrightTemplateChars = 64;  // 63 and the terminator
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A plain bool without locking, so ShowAbout and the dialog belong on one thread.
bool g_aboutBoxOpen = false;

std::wstring CompanyName() {
  // The default goes in first and remains unless the policy database supplies a name.
  std::wstring company = kDefaultCompanyName;
  CPolicyDB db(PolicyAccessCode().c_str(), kPolicyDbRead, kPolicyDbBusyMs);
  db.GetGlobalConfiguration(company, kGlobalConfigCompanyName);
  return company;
}

}  // namespace

// Covers an exit while the box is still open, when End has not run.
CAboutDlg::~CAboutDlg() {
  m_skin.ReleaseResources();
  g_aboutBoxOpen = false;
}

void CAboutDlg::OnInitDialog(HWND dialog) {
  CenterOnDesktop(dialog);
  m_skin.SetDialogSkin(dialog, kSkinAbout);
  m_skin.SetCloseButtonImage(dialog);

  const std::wstring company = CompanyName();
  wchar_t version[kAboutVersionChars] = L"";
  std::swprintf(version, kAboutVersionChars, kAboutVersionFormat, ENGB_VERSION_MAJOR, ENGB_VERSION_MINOR,
                ENGB_VERSION_BUILD);
  ::SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, version);
  wchar_t copyright[kCopyrightTemplateChars] = L"";
  ::GetDlgItemTextW(dialog, IDC_ABOUT_COPYRIGHT, copyright, kCopyrightTemplateChars);
  ::SetDlgItemTextW(dialog, IDC_ABOUT_COPYRIGHT, (copyright + company).c_str());

  m_skin.CreateFonts(dialog, kHeadingPoints, kTextPoints);
  m_skin.UseHeadingFont(dialog, {IDC_ABOUT_VERSION});
  m_skin.UseTextFont(dialog, {IDC_ABOUT_COPYRIGHT, IDC_ABOUT_NOTICE});
  // Set only once the dialog exists, so a box that could not be created does not block later
  // attempts.
  g_aboutBoxOpen = true;
  m_skin.SubclassButtons(dialog);
}

void CAboutDlg::End(HWND dialog) {
  ::EndDialog(dialog, 0);
  m_skin.ReleaseResources();
  g_aboutBoxOpen = false;
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    // The pointer is stored before this call because initialization can itself send messages to
    // the dialog, and those must find the object.
    reinterpret_cast<CAboutDlg*>(lParam)->OnInitDialog(dialog);
    return TRUE;
  }
  auto* self = reinterpret_cast<CAboutDlg*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA));
  // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when no object is stored yet.
  if (!self) return 0;
  switch (message) {
    case WM_ERASEBKGND:
      // Nonzero keeps the default erase from painting over the skin.
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
        case IDC_ABOUT_OK:
        case IDC_SKIN_CLOSE:
          self->End(dialog);
          return TRUE;
        default:
          return 0;
      }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      ::SetBkMode(dc, TRANSPARENT);
      ::SetTextColor(dc, kWhite);
      // The hollow brush leaves the control's background unfilled, so the skin shows behind the
      // white text. It is a stock object and needs no deletion.
      return reinterpret_cast<INT_PTR>(::GetStockObject(NULL_BRUSH));
    }
    default:
      return self->m_skin.HandleMessage(dialog, message, wParam, lParam);
  }
}

void ShowAbout(HWND owner) {
  static CAboutDlg about;
  // The modal box pumps messages itself, so the tray menu can ask for it again while it is open.
  if (g_aboutBoxOpen) return;
  ::DialogBoxParamW(GetResourceModule(), MAKEINTRESOURCEW(IDD_ABOUT), owner, &CAboutDlg::DialogProc,
                    reinterpret_cast<LPARAM>(&about));
}

}  // namespace engb::tray::ui
