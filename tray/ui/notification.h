// CTNotification: a borderless popup that slides up out of the bottom-right
// corner of the work area, stays for its display time, slides down again and
// disappears; a left or right click closes it at once (core/popup_slide.h
// has the movement).
//
// Life: the creator sets the texts, size and display time and calls Show.
// When Show fails the creator deletes the object; after a successful Show the
// window owns it and deletes it when the window is destroyed. Every popup
// registers a window class of its own and unregisters it when it is gone.
//
// Painting: the background picture "traynote_bkg.jpg" of the images folder
// stretched over the popup (a plain dark background when it is missing),
// and the body in white, centred and word-wrapped, keeping 25 picture pixels
// free at each side and 100 at the top (core/popup_text_margins.h). The
// title is the window's title only.
//
// The derived kinds decide what a click does (OnEvent).
#pragma once

#include "tray/ui/gdiplus_bitmap.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace engb::tray::ui {

class CTNotification {
 public:
  CTNotification();
  virtual ~CTNotification();
  CTNotification(const CTNotification&) = delete;
  CTNotification& operator=(const CTNotification&) = delete;

  // Creates the popup window at the bottom-right corner of the work area
  // with height 0, owned by owner, shows it and starts sliding it in.
  virtual bool Show(HMODULE resourceModule, LANGID languageId, HWND owner);

  // Called with WM_LBUTTONUP or WM_RBUTTONUP when the popup is clicked, and
  // with WM_NCDESTROY when its window goes.
  virtual void OnEvent(UINT message) = 0;

  void SetTexts(std::wstring title, std::wstring body);
  void SetSize(int width, int height);
  void SetDisplaySeconds(std::uint32_t seconds) { m_displaySeconds = seconds; }

 protected:
  // Opens link (with parameters, may be empty) with the shell's "open" verb
  // when it is a web page (http or https); anything else is logged and left
  // alone.
  static void OpenLink(const std::string& link, const std::string& parameters);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool RegisterOwnClass();
  void OnTimer(UINT_PTR timerId);
  void StartTimer(unsigned timerId, unsigned ms);
  void StopTimer();
  void Paint();

  HMODULE m_resourceModule = nullptr;
  LANGID m_languageId = 0;
  HWND m_hWnd = nullptr;
  int m_x = 0;
  int m_y = 0;
  int m_right = 0;
  int m_bottom = 0;
  std::wstring m_className;
  CGdiPlusBitmap m_background;
  unsigned m_timerId = 0;
  int m_width = 0;
  int m_height = 0;
  std::wstring m_title;
  std::wstring m_body;
  std::uint32_t m_displaySeconds = 3;
};

}  // namespace engb::tray::ui
