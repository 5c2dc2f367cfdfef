// Test helper: prints "ready", then for every line on its input reads the password of the settings
// section that the line names through the settings store and prints it in hexadecimal on its own line
// at once (hexadecimal, so that a wrongly unscrambled password cannot break the lines).
#include "core/uServices.h"
#include "core/uUReg.h"
#include "platform/linux/TSqliteRegistry.h"

#include <iostream>
#include <string>

int main() {
    cv::TSqliteRegistry registry;
    cv::Services().Registry = &registry;
    cv::TUReg reg;
    std::cout << "ready" << std::endl;
    for (std::string section; std::getline(std::cin, section);) {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (const unsigned char c : reg.ReadString(section, "password")) {
            hex += digits[c >> 4];
            hex += digits[c & 0xF];
        }
        std::cout << hex << std::endl;
    }
    return 0;
}
