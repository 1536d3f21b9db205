// The command line with which the service starts a program in a user's
// session: the program path, quoted so that blanks in it cannot make Windows
// start another program, followed by two blanks and "-a".
#pragma once

#include <string>

namespace engb::avcontrol {

std::wstring LaunchCommandLine(const std::wstring& programPath);

}  // namespace engb::avcontrol
