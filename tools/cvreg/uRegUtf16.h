// The UTF-16LE text of the .reg format's hex(1), hex(2) and hex(7) forms, for the registry
// stand-in's 8-bit texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cv::reg {

// Each byte of text as UTF-16LE, read as UTF-8 or, where the bytes are not UTF-8, as Latin-1. NUL
// bytes stay NUL characters.
std::vector<std::uint8_t> ToUtf16Le(const std::string& text);
// UTF-8 of UTF-16LE bytes; nothing for an odd count or an unpaired surrogate.
std::optional<std::string> FromUtf16Le(const std::vector<std::uint8_t>& bytes);

} // namespace cv::reg
