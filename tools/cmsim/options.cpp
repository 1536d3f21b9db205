/*
 * Turns cmsim's argument list into an Options value and, for a send, back into a list.
 * ParseOptions walks the arguments once from left to right: flags stand alone, other options
 * starting with "--" take the next argument as their value, and the rest is positional. Data
 * blocks keep their order, whether they came as hex or from a file. SendArguments must write what
 * ParseOptions reads, so an option that a forwarded send depends on has to be handled in both.
 */
#include "tools/cmsim/options.h"

#include "common/core/hex_text.h"
#include "common/win/text_convert.h"
#include "common/win/unique_handle.h"

#include <cstdio>
#include <cwchar>

namespace cmsim {
namespace {

bool Fail(const wchar_t* format, const std::wstring& value) {
  std::fwprintf(stderr, format, value.c_str());
  std::fwprintf(stderr, L"\n");
  return false;
}

// An empty file gives an empty vector, not nullopt, and so becomes a message without data. The
// share mode makes the open fail while another process has the file open for writing.
std::optional<std::vector<std::uint8_t>> ReadBytes(const std::wstring& path) {
  engb::unique_file file(
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

}  // namespace

bool ParseOptions(const std::vector<std::wstring>& arguments, Options* options) {
  if (arguments.empty()) return false;
  options->command = arguments[0];
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& arg = arguments[i];
    if (arg == L"--service-desktop") {
      options->serviceDesktop = true;
    } else if (arg == L"--pipes") {
      options->pipes = true;
    } else if (arg == L"--wait") {
      options->wait = true;
    } else if (arg.rfind(L"--", 0) == 0 && arg.size() > 2) {
      if (i + 1 >= arguments.size()) return Fail(L"option %ls needs a value", arg);
      // Advancing i here consumes the value, so it is never examined as an option itself, even
      // when it starts with "--".
      const std::wstring value = arguments[++i];
      if (arg == L"--journal") {
        options->journal = value;
      } else if (arg == L"--ready-event") {
        options->readyEvent = value;
      } else if (arg == L"--wparam") {
        options->copyDataWparam = std::wcstoul(value.c_str(), nullptr, 0);
      } else if (arg == L"--network") {
        options->network = value;
      } else if (arg == L"--pipe") {
        if (value != L"clientmanager" && value != L"webfilter") return Fail(L"unknown pipe %ls", value);
        options->pipe = value;
      } else if (arg == L"--session") {
        options->session = static_cast<std::uint32_t>(std::wcstoul(value.c_str(), nullptr, 0));
      } else if (arg == L"--data") {
        auto bytes = engb::BytesFromHex(engb::Utf8FromWide(value));
        // The limit is the largest size that SendToTray can put in a message's 16-bit size field.
        if (!bytes || bytes->size() > 0xFFFF) return Fail(L"--data wants up to 65535 bytes in hex: %ls", value);
        options->data.push_back(std::move(*bytes));
      } else if (arg == L"--data-file") {
        auto bytes = ReadBytes(value);
        if (!bytes || bytes->size() > 0xFFFF) return Fail(L"cannot read up to 65535 bytes from %ls", value);
        options->data.push_back(std::move(*bytes));
      } else {
        return Fail(L"unknown option %ls", arg);
      }
    } else {
      options->positional.push_back(arg);
    }
  }
  return true;
}

std::optional<std::uint16_t> ParseMessageId(const std::wstring& text) {
  wchar_t* end = nullptr;
  const unsigned long value = std::wcstoul(text.c_str(), &end, 0);
  // The whole text has to be a number: "0x2E" gives 46, while "46x" stops at the x and gives
  // nullopt. Empty text is tested separately because wcstoul also stops at its end.
  if (text.empty() || end == nullptr || *end != L'\0' || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::vector<std::wstring> SendArguments(const Options& options) {
  std::vector<std::wstring> arguments = {L"send"};
  arguments.insert(arguments.end(), options.positional.begin(), options.positional.end());
  if (options.wait) arguments.push_back(L"--wait");
  // Pipe and session are written even when they hold their defaults, so the receiver does not
  // depend on its own defaults.
  arguments.insert(arguments.end(), {L"--pipe", options.pipe, L"--session", std::to_wstring(options.session)});
  for (const auto& block : options.data) {
    arguments.push_back(L"--data");
    arguments.push_back(engb::WideFromUtf8(engb::HexFromBytes(block.data(), block.size())));
  }
  return arguments;
}

}  // namespace cmsim
