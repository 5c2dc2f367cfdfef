// cvembed: appends files to an executable and records them in the directory its marker points to.
//   cvembed EXECUTABLE NAME=FILE...
// NAME is the file's name in the directory (relative to the executable's folder), FILE the file to
// embed. Files appended by an earlier run are replaced. Exit 0 on success, 1 with a message.
#include "core/uEmbeddedFiles.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::cerr << "usage: cvembed EXECUTABLE NAME=FILE...\n";
        return 1;
    }
    try {
        std::vector<cv::TEmbeddedInput> files;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            const auto equals = arg.find('=');
            if (equals == std::string::npos || equals == 0)
                throw std::runtime_error("expected NAME=FILE, got " + arg);
            std::ifstream in(arg.substr(equals + 1), std::ios::binary);
            if (!in)
                throw std::runtime_error("cannot open " + arg.substr(equals + 1));
            cv::TEmbeddedInput input;
            input.Name = arg.substr(0, equals);
            input.Content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            files.push_back(std::move(input));
        }
        cv::EmbedFiles(argv[1], files);
    } catch (const std::exception& e) {
        std::cerr << "cvembed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
