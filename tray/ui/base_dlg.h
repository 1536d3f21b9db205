// CBaseDlg: the skin of a tray dialog. Each skinned dialog embeds one and
// uses it from WM_INITDIALOG until the command that ends it:
//
//   SetDialogSkin      a bitmap from the brand's images stretched over the
//                      dialog, as the brush of its background and controls
//   CreateFonts        a bold heading font and a text font (Arial)
//   SetCloseButtonImage  the close bitmap on control 1074
//   SubclassButtons    flat push buttons (flat_button.h)
//   HandleMessage      what every skinned dialog procedure falls back to:
//                      painting, button colours, dragging the dialog by its
//                      background
//   ReleaseResources   brush, fonts, images and button subclasses; also run
//                      by the destructor
//
// Used on the thread that runs the dialog. The drag position is process-wide.
#pragma once

#include "common/win/unique_handle.h"
#include "tray/ui/flat_button.h"

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace engb::tray::ui {

class CBaseDlg {
 public:
  CBaseDlg() = default;
  ~CBaseDlg();
  CBaseDlg(const CBaseDlg&) = delete;
  CBaseDlg& operator=(const CBaseDlg&) = delete;

  // Loads the skin name ("\MessageBoxBackground.bmp", see SkinImagePath)
  // stretched to the dialog's window size and makes it the skin brush. A
  // file that cannot be loaded is logged and the previous brush stays. True
  // when there is a skin brush.
  bool SetDialogSkin(HWND dialog, const wchar_t* name);

  // Replaces both fonts: "ARIAL" in headingPoints (bold) and textPoints
  // (normal) at the dialog's resolution. True when both exist.
  bool CreateFonts(HWND dialog, int headingPoints, int textPoints);

  // Gives control 1074, when the dialog has one, the close-button skin.
  void SetCloseButtonImage(HWND dialog);

  // Makes every push button of the dialog a flat button (check boxes, radio
  // buttons, group boxes and owner-drawn buttons stay as they are).
  void SubclassButtons(HWND dialog);

  // Default handling of a skinned dialog's messages: WM_PAINT, WM_CTLCOLORBTN
  // (returns the skin brush) and dragging with the left mouse button.
  // Returns 0 for everything else.
  INT_PTR HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

  // For WM_CTLCOLOR* of control (or of the dialog itself): transparent text
  // background, the skin brush's origin moved so that the skin continues
  // under the control. Returns the skin brush (null without a skin).
  HBRUSH PrepareSkinnedControl(HWND dialog, HDC dc, HWND control) const;

  // WM_CTLCOLORDLG and WM_CTLCOLORSTATIC of a dialog that shows white text on
  // its skin: white text, then as PrepareSkinnedControl. The result is the
  // dialog procedure's answer (the skin brush).
  INT_PTR WhiteTextOnSkin(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) const;

  // Sets the heading or the text font on the listed controls of the dialog.
  void UseHeadingFont(HWND dialog, std::initializer_list<int> controlIds) const;
  void UseTextFont(HWND dialog, std::initializer_list<int> controlIds) const;

  void ReleaseResources();

  HBRUSH skinBrush() const { return m_skinBrush.get(); }
  HFONT headingFont() const { return m_headingFont.get(); }
  HFONT textFont() const { return m_textFont.get(); }

 private:
  unique_gdi<HBRUSH> m_skinBrush;
  unique_gdi<HFONT> m_headingFont;
  unique_gdi<HFONT> m_textFont;
  std::vector<unique_gdi<HGDIOBJ>> m_images;
  std::vector<std::unique_ptr<FlatButtonRecord>> m_buttons;
};

}  // namespace engb::tray::ui
