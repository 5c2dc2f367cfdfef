// What the product bindings read of a document, kept after the parser's tree is gone. Internal to
// discovery/.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cv {

// The value elements of a product, in the order of TXMLProduct's getters.
enum TProductValue : std::size_t {
    pvName,
    pvUpgradeCode,
    pvVersion,
    pvReleaseDate,
    pvURL,
    pvInfoURL,
    pvMD5,
    pvIcon,
    pvInstallParams,
    pvImportance,
    ProductValueCount
};

// The attributes of a requirement that the binding reads.
enum TRequirementAttribute : std::size_t {
    raRoot,
    raCompare,
    raKey,
    raValueName,
    raValue,
    RequirementAttributeCount
};

extern const std::array<const char*, ProductValueCount> ProductValueNames;
extern const std::array<const char*, RequirementAttributeCount> RequirementAttributeNames;

// One Product element as the binding reads it: the first child element of each value name and the
// attributes of the first Requirement element, taken while the parser still held the element. The
// texts lie back to back in one string, so that a document of many products costs little more than
// its texts.
struct TProductSnapshot {
    enum class TState : std::uint8_t {
        Missing,      // no such element or attribute
        Text,         // the text at Offset
        NotSingleText // an element holding anything but a single text or CDATA section
    };
    struct TPiece {
        std::uint32_t Offset = 0;
        std::uint32_t Length = 0;
        TState State = TState::Missing;
    };

    std::string Texts;
    std::array<TPiece, ProductValueCount> Values;
    bool HasRequirement = false;
    std::array<TPiece, RequirementAttributeCount> Requirement;

    std::string Text(const TPiece& piece) const { return Texts.substr(piece.Offset, piece.Length); }
    void Keep(TPiece& piece, const char* text);
};

struct TXMLDocument {
    std::vector<TProductSnapshot> Products; // the root's "Product" elements in document order
};

} // namespace cv
