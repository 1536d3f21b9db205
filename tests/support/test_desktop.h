// Running a test executable on a desktop of its own: under Wine, a virtual
// desktop window with a taskbar and a notification area (Wine's explorer
// draws both), sized as asked. Windows tests of the tray need the
// notification area; screenshots then show what a user would see.
#pragma once

namespace engb::test {

// The run on the desktop, and what it starts, end with this process (a test
// suite that is killed), or outlive it (a tool that starts programs on the
// desktop for others to drive).
enum class DesktopRun { EndsWithThisProcess, OutlivesThisProcess };

// Call first in main. Outside the desktop, starts this executable again with
// the same arguments on the desktop "name" (width x height pixels) and
// returns its exit code; on the desktop, returns -1 and the caller runs its
// tests.
int RunOnTestDesktop(const wchar_t* name, int width, int height, DesktopRun run = DesktopRun::EndsWithThisProcess);

}  // namespace engb::test
