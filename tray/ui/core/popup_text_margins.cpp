#include "tray/ui/core/popup_text_margins.h"

#include <cstdint>

namespace engb::tray::ui {
namespace {

// size * pixels / picture rounded down and up, exactly (no floating point).
// A negative size counts as 0.
std::int64_t Scaled(int size, int pixels, int picture, bool roundUp) {
  const std::int64_t n = static_cast<std::int64_t>(size > 0 ? size : 0) * pixels;
  return roundUp ? (n + picture - 1) / picture : n / picture;
}

}  // namespace

PopupTextMargins ComputePopupTextMargins(int width, int height, int pictureWidth, int pictureHeight) {
  PopupTextMargins margins;
  if (pictureWidth > 0) {
    margins.left = static_cast<int>(Scaled(width, kPopupSideMarginPixels, pictureWidth, false));
    margins.right = static_cast<int>(Scaled(width, kPopupSideMarginPixels, pictureWidth, true));
  }
  if (pictureHeight > 0) {
    margins.top = static_cast<int>(Scaled(height, kPopupTopMarginPixels, pictureHeight, true));
  }
  return margins;
}

}  // namespace engb::tray::ui
