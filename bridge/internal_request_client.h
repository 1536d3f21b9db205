// The command-line client of the running service (action letter x):
//   Engbridge x COMMAND KEY
// sends GET /COMMAND?key=KEY to the service's loopback server and logs the
// answer into the install log. Exit code 0 when a request was exchanged
// (whatever the answer), 1 otherwise.
#pragma once

int ProcessInternalRequest(int argc, wchar_t** argv);
