// Traces of earlier product generations that the service removes: the old
// desktop shortcut, the old Start-menu folder, and the visibility of the two
// antivirus products in the list of installed programs. Every step ignores
// failures.
#pragma once

#include <string>

void RunLegacyCleanup();

// Removes folder (and, with recurse, its sub-folders) file by file. Reparse
// points (junctions, symbolic links) are never followed or removed. A file
// in use is renamed to its name plus ".delete" for later removal.
void RemoveFolder(const std::wstring& folder, bool recurse);
