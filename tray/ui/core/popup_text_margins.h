// Where a popup draws its text: the background picture keeps 25 of its
// pixels free on the left and right and 100 at the top, and those margins
// scale with the picture as it is stretched over the popup.
#pragma once

namespace engb::tray::ui {

inline constexpr int kPopupSideMarginPixels = 25;
inline constexpr int kPopupTopMarginPixels = 100;

struct PopupTextMargins {
  int left = 0;   // floor(width / pictureWidth * 25)
  int right = 0;  // ceil(width / pictureWidth * 25)
  int top = 0;    // ceil(height / pictureHeight * 100)
};

// width and height: the popup's client area; pictureWidth and pictureHeight:
// the picture's size (the popup's full size when it has no picture). A
// picture side of 0 or less gives margins of 0 on that axis.
PopupTextMargins ComputePopupTextMargins(int width, int height, int pictureWidth, int pictureHeight);

}  // namespace engb::tray::ui
