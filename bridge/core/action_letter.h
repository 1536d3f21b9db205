// How the command line of the service executable picks its action.
#pragma once

namespace engb::bridge {

// The action letter: 'm' without arguments; otherwise the first character of
// a one-character first argument, or the second character of a longer one
// ("-d", "/d" and "d" give 'd'; "debug" gives 'e'), lower-cased. An empty
// first argument gives '\0'.
wchar_t ActionLetter(int argc, const wchar_t* const* argv);

}  // namespace engb::bridge
