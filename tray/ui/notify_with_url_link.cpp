/*
 * Loads a localized string, decodes it and shows it in a popup that belongs to a unique_ptr until
 * Show succeeds, so a failed Show frees it on return.
 */
#include "tray/ui/notify_with_url_link.h"

#include "common/brand_info.h"
#include "common/core/resource_escapes.h"
#include "common/localized_resources.h"
#include "common/resource_module.h"

#include <memory>

namespace engb::tray::ui {
namespace {

constexpr int kMaxNoticeChars = 1024;
constexpr int kNoticeWidth = 300;
constexpr int kNoticeHeight = 175;
constexpr std::uint32_t kNoticeSeconds = 10;

}  // namespace

void CTNotifyWithURLLink::OnEvent(UINT message) {
  if (message == WM_LBUTTONUP && !m_opened && !m_link.empty()) {
    // Set before the link is opened, so a click delivered during the call does not open it twice.
    m_opened = true;
    OpenLink(m_link, m_parameters);
  }
}

bool ShowStringNotice(UINT stringId, HWND owner) {
  HMODULE module = GetResourceModule();
  if (!module) return false;
  wchar_t text[kMaxNoticeChars] = L"";
  // A string longer than the buffer is cut to 1023 characters.
  if (::LoadStringW(module, stringId, text, kMaxNoticeChars) <= 0 || text[0] == L'\0') return false;
  DecodeResourceEscapes(text);

  auto notice = std::make_unique<CTNotifyWithURLLink>(std::string(), std::string());
  notice->SetSize(kNoticeWidth, kNoticeHeight);
  notice->SetDisplaySeconds(kNoticeSeconds);
  notice->SetTexts(GetBrandName(), text);
  if (!notice->Show(module, GetUiLanguageId(), owner)) return false;
  notice.release();  // owned by its window from now on
  return true;
}

}  // namespace engb::tray::ui
