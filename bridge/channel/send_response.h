// Answers a request on its connection: the fixed response header, then the
// body (a null body or length 0 sends the header only). False when a send
// fails; a partial response may then be left on the connection.
#pragma once

#include <winsock2.h>

#include <cstddef>

bool SendResponse(SOCKET socket, const char* body, std::size_t length);
