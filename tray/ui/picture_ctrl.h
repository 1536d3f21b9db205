// Picture controls: an existing control of a dialog (usually a static or a
// button placeholder) taken over to paint a picture of its own.
//
// LoadIconPicture attaches a CIconPicture to a control: the object becomes
// the control's user data and its procedure replaces the control's. The
// icon file is loaded on the first paint (32 x 32, drawn at the control's
// top-left corner). The object detaches and deletes itself when the control
// is destroyed.
#pragma once

#include "common/win/unique_handle.h"

#include <windows.h>

#include <string>

namespace engb::tray::ui {

class IPictureCtrl {
 public:
  virtual void Paint() = 0;
  // Restores the control's own procedure, clears its user data and deletes
  // the object.
  virtual void Detach() = 0;
  virtual WNDPROC GetPrevWndProc() const = 0;
  virtual ~IPictureCtrl() = default;
};

class CPictureCtrl : public IPictureCtrl {
 public:
  void Detach() override;
  WNDPROC GetPrevWndProc() const override { return m_prevWndProc; }

  // Subclasses control with this object. False when control is not a window.
  bool Attach(HWND control);

 protected:
  HWND m_hWnd = nullptr;
  WNDPROC m_prevWndProc = nullptr;
};

class CIconPicture : public CPictureCtrl {
 public:
  explicit CIconPicture(std::wstring iconFile) : m_iconFile(std::move(iconFile)) {}
  void Paint() override;

 private:
  unique_hicon m_icon;
  bool m_iconTried = false;
  std::wstring m_iconFile;
};

// Shows iconFile in control. True when the control was taken over.
bool LoadIconPicture(const wchar_t* iconFile, HWND control);

}  // namespace engb::tray::ui
