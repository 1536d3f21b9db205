#include "tray/ui/notify_msg_wnd.h"

#include "common/localized_resources.h"
#include "common/resource_module.h"

#include <atomic>
#include <memory>

namespace engb::tray::ui {
namespace {

std::atomic<std::uint16_t> g_currentServicePopupId{0};

}  // namespace

void CTNotifyMsgWnd::OnEvent(UINT message) {
  if (message == WM_LBUTTONUP && !m_link.empty()) {
    OpenLink(m_link, {});
    m_link.clear();
  } else if (message == WM_NCDESTROY) {
    g_currentServicePopupId = 0;
  }
}

std::uint16_t CurrentServicePopupId() { return g_currentServicePopupId; }

bool ShowServicePopup(const ServicePopupRequest& request, HWND owner) {
  if (request.skipIfShowing && request.popupId == g_currentServicePopupId) return false;
  const std::uint16_t previous = g_currentServicePopupId.exchange(request.popupId);

  auto popup = std::make_unique<CTNotifyMsgWnd>(request.link);
  popup->SetTexts(request.title, request.body);
  popup->SetSize(static_cast<int>(request.width), static_cast<int>(request.height));
  popup->SetDisplaySeconds(request.displaySeconds);
  if (!popup->Show(GetResourceModule(), GetUiLanguageId(), owner)) {
    // Nothing is on screen for this id, so it must not hold back later requests.
    g_currentServicePopupId = previous;
    return false;
  }
  popup.release();  // owned by its window from now on
  return true;
}

}  // namespace engb::tray::ui
