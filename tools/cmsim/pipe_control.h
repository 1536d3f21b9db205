// How cmsim's command line reaches a running "cmsim serve --pipes": the
// serving process keeps a hidden window "_CMSIM_PIPE_CONTROL_" on a thread
// of its own; a command ("send ...", "network ...") travels there as
// WM_COPYDATA holding its arguments (UTF-16, each ended by a 0) and is carried
// out by the serving process, which answers 1 when it succeeded. The window
// has its own thread so that a message waiting for a tray's answer never
// holds up the client manager's window.
#pragma once

#include <string>
#include <vector>

namespace cmsim {

inline constexpr wchar_t kPipeControlWindow[] = L"_CMSIM_PIPE_CONTROL_";

bool StartPipeControl();
void StopPipeControl();

// Runs arguments (the command first) in the serving process; the exit code
// for the command line: 0 done, 1 failed or no serving process.
int ForwardToServe(const std::vector<std::wstring>& arguments);

}  // namespace cmsim
