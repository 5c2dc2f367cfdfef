// Test helper: hammers one registry key from its own process.
//   cv_registry_writer KEY ID COUNT
// Waits until its standard input ends (so that several writers start together), then COUNT times
// increments the DWORD "counter" of KEY in HKCU inside one transaction and writes the value
// "<ID>_<n>". Exit code 0 when every write went through.
#include "platform/linux/TSqliteRegistry.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: cv_registry_writer KEY ID COUNT\n";
        return 2;
    }
    const std::string key = argv[1];
    const std::string id = argv[2];
    const int count = std::stoi(argv[3]);
    while (std::getchar() != EOF) {
    }
    try {
        cv::TSqliteRegistry registry;
        for (int n = 0; n < count; ++n) {
            registry.RunInTransaction(cv::THive::CurrentUser, [&] {
                registry.CreateKey(cv::THive::CurrentUser, key);
                const auto counter = registry.GetValue(cv::THive::CurrentUser, key, "counter");
                const std::uint32_t value = counter ? counter->AsDword() : 0;
                registry.SetValue(cv::THive::CurrentUser, key, "counter", cv::TRegValue::Dword(value + 1));
            });
            registry.SetValue(cv::THive::CurrentUser, key, id + "_" + std::to_string(n),
                              cv::TRegValue::String(id));
        }
    } catch (const std::exception& e) {
        std::cerr << "cv_registry_writer " << id << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
