/*
 * Reads blocks until a successful ReadFile returns zero bytes, which marks the end of the file.
 */
#include "tools/kivsim/text_file.h"

#include "common/win/unique_handle.h"
#include "tools/kivsim/console.h"

namespace engb::kivsim {

std::optional<std::string> ReadTextFile(const std::string& path) {
  // Sharing for writing lets the open succeed while another program still has the file open for
  // writing.
  unique_file file(::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string content;
  char buffer[16384];
  DWORD got = 0;
  for (;;) {
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    content.append(buffer, got);
  }
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);  // a UTF-8 byte-order mark
  return content;
}

}  // namespace engb::kivsim
