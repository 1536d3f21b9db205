// bitness_peer: the far side of bitness_tests, built in both builds so that
// a test of one bitness can hand records to a process of the other.
//
//   bitness_peer probe                prints "bits 32" or "bits 64"
//   bitness_peer proxy-read           prints the shared proxy record:
//                                     "MODE SOURCE HOST PORT TYPE AUTH"
//   bitness_peer proxy-write MODE SOURCE HOST PORT TYPE AUTH
//                                     writes the shared proxy record
//   bitness_peer brand                prints the brand block: "ID NAME"
//   bitness_peer log PATH COUNT       appends COUNT lines "peer BITS line I"
//                                     to the log file at PATH
//
// Exit code 0 when done, 1 when the record could not be mapped or written,
// 2 for arguments it does not know.
#include "common/brand_info.h"
#include "common/logging.h"
#include "common/proxy_config.h"
#include "common/win/text_convert.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int kBits = static_cast<int>(sizeof(void*) * 8);

int ProxyRead() {
  ProxyConfig config;
  engb::proxy::ProxyRecord record;
  if (!config.Open() || !config.Read(&record)) return 1;
  std::printf("%d %d %s %u %d %ld\n", record.mode, record.source,
              std::string(engb::proxy::HostText(record)).c_str(), static_cast<unsigned>(record.port),
              record.proxyType, static_cast<long>(record.authorizationType));
  return 0;
}

int ProxyWrite(wchar_t** field) {
  engb::proxy::ProxyRecord record;
  record.mode = static_cast<std::int16_t>(std::wcstol(field[0], nullptr, 10));
  record.source = static_cast<std::int16_t>(std::wcstol(field[1], nullptr, 10));
  engb::proxy::SetHost(record, engb::Utf8FromWide(field[2]));
  record.port = static_cast<std::uint16_t>(std::wcstoul(field[3], nullptr, 10));
  record.proxyType = static_cast<std::int16_t>(std::wcstol(field[4], nullptr, 10));
  record.authorizationType = static_cast<std::int32_t>(std::wcstol(field[5], nullptr, 10));
  ProxyConfig config;
  if (!config.Open()) return 1;
  config.Write(record);
  engb::proxy::ProxyRecord back;
  return config.Read(&back) && back == record ? 0 : 1;
}

int Brand() {
  if (!InitBrandInfo()) return 1;
  std::printf("%lu %s\n", static_cast<unsigned long>(brandId()), engb::Utf8FromWide(GetBrandName()).c_str());
  return 0;
}

int Log(const wchar_t* path, long count) {
  SetLogFilePath(path);
  int failed = 0;
  for (long i = 0; i < count; ++i) {
    if (!LogMessage("peer %d line %ld", kBits, i)) failed = 1;
  }
  return failed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  int result = 2;
  if (command == L"probe" && argc == 2) {
    std::printf("bits %d\n", kBits);
    result = 0;
  } else if (command == L"proxy-read" && argc == 2) {
    result = ProxyRead();
  } else if (command == L"proxy-write" && argc == 8) {
    result = ProxyWrite(argv + 2);
  } else if (command == L"brand" && argc == 2) {
    result = Brand();
  } else if (command == L"log" && argc == 4) {
    result = Log(argv[2], std::wcstol(argv[3], nullptr, 10));
  }
  std::fflush(stdout);
  return result;
}
