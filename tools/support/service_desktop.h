// Wine runs services on a window station of their own
// ("__wineservice_winstation"); a peer that plays a service, or a test that
// talks to the service's window, must attach to its desktop. On Windows the
// same holds for session 0, which other sessions cannot reach at all.
#pragma once

#include <functional>

namespace engb::tools {

inline constexpr wchar_t kWineServiceStation[] = L"__wineservice_winstation";

// Moves the process to the service window station and the calling thread to
// its desktop; call it before the thread makes any window. False when the
// desktop cannot be reached.
bool AttachToServiceDesktop();

// Runs f on a thread attached to the service desktop (the process's own
// window station is restored afterwards). False when it could not run.
bool OnServiceDesktop(const std::function<void()>& f);

}  // namespace engb::tools
