// cmsim's command line: the command, its positional arguments and options.
#pragma once

#include "bridge/service_messages.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cmsim {

struct Options {
  std::wstring command;
  std::vector<std::wstring> positional;
  std::wstring journal;
  std::wstring readyEvent;
  bool serviceDesktop = false;
  WPARAM copyDataWparam = engb::bridge::kCopyDataEngineCommand;
  // Pipes.
  bool pipes = false;                        // serve: run the pipe servers too
  std::wstring network;                      // serve: first answer to the network query
  bool wait = false;                         // send: wait for the tray's answer
  std::wstring pipe = L"clientmanager";      // send: clientmanager or webfilter
  std::uint32_t session = 0;                 // send: session id of the messages
  std::vector<std::vector<std::uint8_t>> data;  // send: one message per --data or --data-file
};

// Parses argv[1..]; false (with a message on standard error) when an option
// is unknown, lacks its value or its value is malformed.
bool ParseOptions(const std::vector<std::wstring>& arguments, Options* options);

// A message id: a number from 0 to 65535 (decimal, or hex with 0x).
std::optional<std::uint16_t> ParseMessageId(const std::wstring& text);

// The arguments of a send that another process parses the same way: every
// data block as --data in hex (a file is read here, where its path means
// what the user meant).
std::vector<std::wstring> SendArguments(const Options& options);

}  // namespace cmsim
