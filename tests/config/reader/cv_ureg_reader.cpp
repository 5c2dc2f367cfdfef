// Test helper: prints "ready", waits for a line on its input, then reads the password of the sections
// <prefix>0 .. <prefix>(count-1) of the settings tree through the settings store and prints each on
// its own line.
#include "core/uServices.h"
#include "core/uUReg.h"
#include "platform/linux/TSqliteRegistry.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    cv::TSqliteRegistry registry;
    cv::Services().Registry = &registry;
    cv::TUReg reg;
    const int count = std::stoi(argv[2]);
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);
    for (int i = 0; i < count; ++i)
        std::cout << reg.ReadString(argv[1] + std::to_string(i), "password") << "\n";
    return 0;
}
