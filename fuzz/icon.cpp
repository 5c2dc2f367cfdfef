// The product icon of the update document: the element's Base64 text decoded and checked as a
// Windows icon file, as the update record does. An icon that passes must hold the image it claims
// inside its bytes, since the user interface draws it.
#include "discovery/uIcon.h"
#include "support/uFuzzProfile.h"

#include <cstdlib>

using namespace cv;

namespace {

std::uint32_t ReadLE(const std::vector<std::uint8_t>& data, std::size_t pos, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | data.at(pos + static_cast<std::size_t>(i));
    return value;
}

void CheckIcon(std::vector<std::uint8_t> bytes) {
    try {
        const TIcon icon = TIcon::Load(std::move(bytes));
        const std::vector<std::uint8_t>& data = icon.Data();
        const std::size_t count = ReadLE(data, 4, 2);
        const std::size_t imagesStart = 6 + count * 16;
        if (count == 0 || imagesStart > data.size())
            std::abort();
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t size = ReadLE(data, 6 + i * 16 + 8, 4);
            const std::uint64_t offset = ReadLE(data, 6 + i * 16 + 12, 4);
            if (size > 0 && offset >= imagesStart && offset + size <= data.size())
                return;
        }
        std::abort(); // accepted without an image inside the data
    } catch (const EInvalidIcon&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::Text(data, size);
    CheckIcon(DecodeIconText(text));
    // The raw bytes as an icon file too, so that the directory checks see every byte value.
    CheckIcon(std::vector<std::uint8_t>(data, data + size));
    return 0;
}
