/*
 * Runs a popup from its window class to its deletion. Show registers a class, creates a window of
 * height 0 and starts the first timer; each tick asks AdvancePopupSlide whether to move, change to
 * the next timer or destroy the window. WindowProc finds the object through a pointer in the
 * window's extra bytes, set at WM_CREATE and cleared at WM_NCDESTROY, where the object is deleted.
 * After DestroyWindow no member may be touched. The class name outlives the object in a
 * process-wide list until it can be unregistered.
 */
#include "tray/ui/notification.h"

#include "common/logging.h"
#include "common/outside/corekit.h"
#include "common/win/unique_handle.h"
#include "tray/core/web_link.h"
#include "tray/ui/core/popup_slide.h"
#include "tray/ui/core/popup_text_margins.h"
#include "tray/ui/skin_font.h"
#include "tray/ui/ui_constants.h"

#include <objidl.h>
#include <gdiplus.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <vector>

namespace engb::tray::ui {
namespace {

constexpr COLORREF kPlainBackground = RGB(27, 33, 48);
constexpr COLORREF kTextColour = RGB(255, 255, 255);
constexpr int kTextPoints = 10;
constexpr int kClassNameChars = 64;
constexpr int kClassNameAttempts = 1000;

HINSTANCE OwnModule() { return ::GetModuleHandleW(nullptr); }

// A window class cannot be unregistered while its last window is still
// being destroyed, so a popup's class may outlive its window by a little;
// such classes are unregistered when the next popup is shown or goes.
class PendingClasses {
 public:
  void Unregister(std::wstring name) {
    std::lock_guard<std::mutex> lock(mutex_);
    names_.push_back(std::move(name));
    RetryLocked();
  }
  void Retry() {
    std::lock_guard<std::mutex> lock(mutex_);
    RetryLocked();
  }

 private:
  void RetryLocked() {
    // A name stays listed only while its class still has windows. Success removes it, and so does
    // any other error, because trying again would not help.
    names_.erase(std::remove_if(names_.begin(), names_.end(),
                                [](const std::wstring& name) {
                                  return ::UnregisterClassW(name.c_str(), OwnModule()) ||
                                         ::GetLastError() != ERROR_CLASS_HAS_WINDOWS;
                                }),
                 names_.end());
  }
  std::mutex mutex_;
  std::vector<std::wstring> names_;
};

PendingClasses& Pending() {
  static PendingClasses pending;
  return pending;
}

}  // namespace

CTNotification::CTNotification() {
  // Failure here is not fatal: bitmap() stays null and Paint fills the popup with a plain colour.
  if (m_background.StartGdiPlus()) {
    const std::wstring path = CFilePaths::GetLocationImagesFolder() + kPopupBackground;
    m_background.Load(path.c_str());
  }
}

CTNotification::~CTNotification() = default;

void CTNotification::SetTexts(std::wstring title, std::wstring body) {
  m_title = std::move(title);
  m_body = std::move(body);
}

void CTNotification::SetSize(int width, int height) {
  m_width = width;
  m_height = height;
}

bool CTNotification::Show(HMODULE resourceModule, LANGID languageId, HWND owner) {
  m_resourceModule = resourceModule;
  m_languageId = languageId;
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The window starts with its top on the lower edge of the work area. With a work area ending at
  // 1920 and 1040 and a width of 300, it is created at x = 1620, y = 1040. Texts and size must
  // therefore be set before Show.
  m_y = m_bottom = work.bottom;
  m_right = work.right;
  m_x = m_right - m_width;

  Pending().Retry();
  if (!RegisterOwnClass()) return false;
  // If creation fails before WM_CREATE, the window never received the object's pointer, so
  // WindowProc deletes nothing and the object stays with the caller.
  if (!::CreateWindowExW(WS_EX_TOPMOST, m_className.c_str(), m_title.c_str(), WS_POPUP, m_x, m_y, m_width, 0, owner,
                         nullptr, OwnModule(), this)) {
    ::UnregisterClassW(m_className.c_str(), OwnModule());
    return false;
  }
  ::ShowWindow(m_hWnd, SW_SHOW);
  StartTimer(kPopupTimerSlideIn, kPopupStepMs);
  return true;
}

bool CTNotification::RegisterOwnClass() {
  // The tick count names the class; popups shown within the same tick take
  // the next free number.
  DWORD number = ::GetTickCount();
  // If the name for tick 5000 is taken, 5001 is tried next, up to 1000 names. An error other than
  // a taken name ends the search at once.
  for (int attempt = 0; attempt < kClassNameAttempts; ++attempt, ++number) {
    wchar_t name[kClassNameChars];
    std::swprintf(name, kClassNameChars, kPopupClassFormat, static_cast<int>(number));
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_SAVEBITS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &WindowProc;
    // Room for the object pointer; Windows clears these bytes, so WindowProc reads null until
    // WM_CREATE has stored it.
    windowClass.cbWndExtra = sizeof(CTNotification*);
    windowClass.hInstance = OwnModule();
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // Nothing is erased before painting, which avoids flicker while the popup slides; Paint covers
    // the whole client area itself.
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    windowClass.lpszClassName = name;
    if (::RegisterClassExW(&windowClass)) {
      m_className = name;
      return true;
    }
    if (::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  }
  return false;
}

void CTNotification::StartTimer(unsigned timerId, unsigned ms) {
  if (::SetTimer(m_hWnd, timerId, ms, nullptr)) m_timerId = timerId;
}

void CTNotification::StopTimer() {
  if (m_timerId) ::KillTimer(m_hWnd, m_timerId);
  // KillTimer leaves ticks that are already queued. They are removed here so that a tick of the
  // old phase cannot reach the next one.
  MSG queued;
  while (::PeekMessageW(&queued, m_hWnd, WM_TIMER, WM_TIMER, PM_REMOVE)) {
  }
  m_timerId = 0;
}

void CTNotification::OnTimer(UINT_PTR timerId) {
  const PopupSlideStep step =
      AdvancePopupSlide(static_cast<unsigned>(timerId), m_y, m_bottom, m_height, m_displaySeconds);
  switch (step.action) {
    case PopupSlideStep::kMove:
      ::MoveWindow(m_hWnd, m_x, m_y, m_width, step.visibleHeight, TRUE);
      break;
    case PopupSlideStep::kNextTimer:
      // The old timer is stopped first, as StopTimer would otherwise kill the new one and clear
      // its id.
      StopTimer();
      StartTimer(step.nextTimer, step.nextTimerMs);
      break;
    case PopupSlideStep::kDestroy:
      StopTimer();
      ::DestroyWindow(m_hWnd);  // deletes this object
      break;
    case PopupSlideStep::kNone:
      break;
  }
}

void CTNotification::Paint() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  if (!dc) return;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);

  // Without the picture the margins are measured against the popup's own size.
  int pictureWidth = m_width;
  int pictureHeight = m_height;
  if (Gdiplus::Bitmap* picture = m_background.bitmap()) {
    // The Graphics object ends with this block, before GDI draws the text on the same DC.
    Gdiplus::Graphics graphics(dc);
    Gdiplus::ImageAttributes attributes;
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);  // no blurred seam at the edges
    // The target is the client area of the moment, so during the slide the picture is squeezed
    // into the height visible so far.
    const Gdiplus::Rect target(0, 0, client.right, client.bottom);
    graphics.DrawImage(picture, target, 0, 0, static_cast<INT>(picture->GetWidth()),
                       static_cast<INT>(picture->GetHeight()), Gdiplus::UnitPixel, &attributes);
    pictureWidth = static_cast<int>(picture->GetWidth());
    pictureHeight = static_cast<int>(picture->GetHeight());
  } else {
    const unique_gdi<HBRUSH> plain(::CreateSolidBrush(kPlainBackground));
    ::FillRect(dc, &client, plain.get());
  }

  const PopupTextMargins margins = ComputePopupTextMargins(client.right, client.bottom, pictureWidth, pictureHeight);
  RECT text = client;
  text.left += margins.left;
  text.right -= margins.right;
  text.top += margins.top;
  const unique_gdi<HFONT> font(CreateSkinFont(kTextPoints, FW_BOLD, ::GetDeviceCaps(dc, LOGPIXELSY)));
  // If the font could not be created, the text is drawn in the DC's current font.
  HGDIOBJ oldFont = font ? ::SelectObject(dc, font.get()) : nullptr;
  ::SetTextColor(dc, kTextColour);
  ::SetBkMode(dc, TRANSPARENT);
  // DT_NOPREFIX: an ampersand in a message is text, not a mnemonic.
  ::DrawTextW(dc, m_body.c_str(), -1, &text, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  if (oldFont) ::SelectObject(dc, oldFont);
  ::EndPaint(m_hWnd, &paint);
}

void CTNotification::OpenLink(const std::string& link, const std::string& parameters) {
  if (link.empty()) return;
  // The shell's open verb would also start programs and open local files, so the link is checked
  // first.
  if (!IsWebLink(link)) {
    LogMessage(kLogPopupLinkRefused, link.c_str());
    return;
  }
  ::ShellExecuteA(nullptr, "open", link.c_str(), parameters.empty() ? nullptr : parameters.c_str(), nullptr, SW_SHOW);
}

LRESULT CALLBACK CTNotification::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* self = static_cast<CTNotification*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->m_hWnd = window;
    ::SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(self));
    return 0;
  }
  auto* self = reinterpret_cast<CTNotification*>(::GetWindowLongPtrW(window, 0));
  if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_TIMER:
      self->OnTimer(wParam);
      return 0;
    case WM_PAINT:
      self->Paint();
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      // The timer stops before the handler runs, so no slide step can destroy the window if
      // messages are dispatched while a link opens.
      self->StopTimer();
      ::ShowWindow(window, SW_HIDE);
      self->OnEvent(message);
      ::DestroyWindow(window);
      return 0;
    case WM_NCDESTROY: {
      // The order matters: the derived class is told while the object is still whole, the pointer
      // is cleared so that later messages get default handling, and the class name is moved out
      // before the delete destroys it.
      self->OnEvent(WM_NCDESTROY);
      ::SetWindowLongPtrW(window, 0, 0);
      std::wstring className = std::move(self->m_className);
      delete self;
      Pending().Unregister(std::move(className));
      return ::DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace engb::tray::ui
