// Small Windows icon files for tests, and their Base64 text.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cv::test {

// An icon directory with one entry per (size, offset) pair, followed by imageBytes bytes of image
// data; type and reserved as given.
inline std::vector<std::uint8_t> MakeIcon(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries,
                                          std::size_t imageBytes, std::uint16_t type = 1,
                                          std::uint16_t reserved = 0) {
    std::vector<std::uint8_t> data;
    const auto put = [&data](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(reserved, 2);
    put(type, 2);
    put(static_cast<std::uint32_t>(entries.size()), 2);
    for (const auto& [size, offset] : entries) {
        put(16, 1); // width
        put(16, 1); // height
        put(0, 1);  // colour count
        put(0, 1);  // reserved
        put(1, 2);  // planes
        put(32, 2); // bits per pixel
        put(size, 4);
        put(offset, 4);
    }
    for (std::size_t i = 0; i < imageBytes; ++i)
        data.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    return data;
}

// A valid one-image icon of 40 image bytes.
inline std::vector<std::uint8_t> ValidIcon() {
    return MakeIcon({{40, 22}}, 40);
}

inline std::string Base64(const std::vector<std::uint8_t>& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

} // namespace cv::test
