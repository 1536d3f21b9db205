// Parameters of the online-backup program for one device. Every value is
// quoted by the rules the Microsoft C runtime and CommandLineToArgvW use to
// split a command line, so a device or account name cannot add, cut or
// change a parameter.
#pragma once

#include <string>
#include <string_view>

namespace rulestore {

// The value as one quoted argument: "..." with inner quotes escaped and the
// backslashes in front of them (and at the end) doubled.
std::wstring QuoteArgument(std::wstring_view value);

// -account "USER" -deviceid ID -devicename "NAME"
std::wstring BackupUiParameters(std::wstring_view accountUser, int deviceId, std::wstring_view deviceName);

}  // namespace rulestore
