// What the Docstore drive needs of the system's WebDAV client before a mapping can work: the
// web-folder components on older 32-bit systems, and the basic-authentication level that lets the
// client send credentials over any connection. UI thread.
#pragma once

#include <string>

namespace cv {

// The two support pages, fixed when building (CV_KB2123563_URL, CV_KB907306_URL).
std::string BasicAuthArticleURL();
std::string WebFolderUpdateURL();

// True on a 64-bit system; otherwise true when each of the five components below the folder named by
// COMMONPROGRAMFILES exists with at least its minimum file version. The first failing one ends it.
bool CheckWebFolderComponents();

// "BasicAuthLevel" under HKLM\SYSTEM\CurrentControlSet\services\WebClient\Parameters reads as the
// number 2; false when the key cannot be opened or the value is missing or of another kind.
bool BasicAuthLevelIs2();

// Sets the level to 2 with the registry tool beside the program (cvreg, reg.exe's syntax) run with
// administrator rights. True when the tool was started and has ended.
bool SetBasicAuthLevelTo2();

} // namespace cv
