#include "tray/proxy/script_file.h"

#include "tray/proxy/core/url_text.h"
#include "tray/proxy/detection_names.h"
#include "tray/proxy/known_folders.h"

#include <windows.h>

#include <exception>

namespace engb::detect {

namespace {

// URLs are in the ANSI code page, like the file name made from them.
std::wstring WideFromAnsi(const std::string& text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace

std::optional<std::wstring> ScriptFilePath(const std::string& scriptUrl) try {
  const std::optional<std::string> name = ScriptFileName(scriptUrl);
  if (!name) return std::nullopt;
  std::wstring folder = LocalAppDataFolder();
  if (folder.empty()) return std::nullopt;
  for (const wchar_t* level : kScriptFolderLevels) {
    folder += level;
    ::CreateDirectoryW(folder.c_str(), nullptr);  // exists already, or the download fails later
  }
  return folder + L"\\" + WideFromAnsi(*name);
} catch (const std::exception&) {
  return std::nullopt;
}

}  // namespace engb::detect
