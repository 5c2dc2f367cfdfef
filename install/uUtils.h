// System operations shared by several parts of the updater. UI thread unless stated otherwise.
#pragma once

// DeleteFiles is one of these operations; it lives in core, where the configuration needs it too.
#include "core/uDeleteFiles.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace cv {

// The window show code both callers of RunPackage pass: show normally. Linux has no window of the
// started program to show, so the code is accepted and not used.
constexpr int SW_SHOWNORMAL = 1;

// The installer's parameter text for a package's own parameters: with the setting msilog on, the
// verbose log option "/l*vx+ \"" + InstallerLogPath + "\" " comes first.
std::string InstallerParameterText(const std::string& parameters);

// Starts a package through the shell's OpenPackage: an installer package with the system's installer
// and InstallerParameterText split by Windows rules, any other file with the desktop's handler
// (which takes no parameters). The working folder is the package's
// folder. With wait, it processes the UI's messages and waits up to 100 ms per round until the
// process has ended. True when the start succeeded and, with wait, the wait ended without failure;
// the exit code is not read. False without a start when the file does not exist; on false
// LastSystemErrorMessage() tells why. Throws std::logic_error when the services are not set.
bool RunPackage(const std::string& path, const std::string& parameters, bool wait, int show);

// Starts program with parameters (split by Windows rules) with administrator rights and waits,
// processing the UI's messages, until it has ended or TerminateRequested is set. False when the
// start failed or the rights were refused; the exit status is not read. owner is unused on Linux.
bool RunElevated(std::uintptr_t owner, const std::string& program, const std::string& parameters);

// ExitWindowsEx's flag for a restart, the one flag callers pass.
constexpr std::uint32_t EWX_REBOOT = 2;
// Asks the system to restart; true when the request was accepted. An error is logged as
// "Error rebooting Windows: " + message and gives false.
bool RebootSystem(std::uint32_t flags);

// The MD5 digest of the whole file as 32 lower-case hexadecimal digits, read in large blocks with
// OpenSSL's digest. Any thread. Throws std::runtime_error naming the file when it cannot be read.
std::string GetFileMD5(const std::string& path);

// The system's message for the last failure of RunPackage or RunElevated on this thread.
std::string LastSystemErrorMessage();

// A byte count for the progress page: GB, MB or KB above 2^30, 2^20 and 1024 bytes, else B, with
// at most two decimals ("#.##": no trailing zeros, no integer zero, no thousands separator). Any
// thread. The first form uses the user's locale's decimal separator.
std::string SizeText(double bytes);
std::string SizeText(double bytes, const std::string& decimalSeparator);

} // namespace cv
