// A watch on a document's markup that counts the attributes of each start tag before the XML parser
// reads the tag. libxml2 checks an element's attributes for duplicates pairwise and appends each to
// a list it walks from the start, so one element with a hundred thousand attributes keeps the
// parser busy for minutes; such a document is refused instead, at the first tag beyond the cap.
//
// The text is taken in code units of the width its first bytes show (UTF-32, UTF-16 or an 8-bit
// encoding); markup characters are ASCII in each. Comments, CDATA sections, processing instructions,
// quoted values and the document type declaration are skipped as the parser would skip them.
//
// Any thread; one object per document. Internal to discovery/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cv {

// No element of an update document needs more; the parser's cost per element grows with the
// square of its attributes.
inline constexpr std::size_t MaxAttributesPerElement = 256;

class TStartTagGuard {
public:
    explicit TStartTagGuard(std::size_t maxAttributes = MaxAttributesPerElement)
        : FMaxAttributes(maxAttributes) {}

    // The next bytes of the document, in order. False once a start tag has more attributes than the
    // cap; the guard then takes nothing more.
    bool Feed(const char* data, std::size_t size);
    // Takes the text as UTF-8 whatever its first bytes (a value the parser already decoded).
    void AssumeUtf8() { FWidth = 1; }
    bool Refused() const { return FRefused; }
    // The line (from 1) of the refused tag's last attribute, or of the text fed so far.
    int Line() const { return FLine; }

private:
    enum class TState : std::uint8_t {
        Text,
        TagOpen,     // after "<"
        Bang,        // after "<!", deciding what follows
        StartTag,    // in a start tag, after its name began
        Quoted,      // in a quoted value; returns to FReturn
        EndTag,      // in an end tag or another declaration, until ">"
        Comment,     // returns to FReturn after "-->"
        CData,       // until "]]>"
        Instruction, // returns to FReturn after "?>"
        Doctype,     // the document type declaration outside its internal subset
        Subset,      // the internal subset, between its declarations
        SubsetOpen,  // after "<" in the internal subset
        SubsetBang,  // after "<!" in the internal subset
        SubsetDecl,  // in a declaration, until ">"; returns to FDeclReturn
    };

    void Unit(std::uint32_t c);
    void DetectWidth(const unsigned char* first, std::size_t size);

    std::size_t FMaxAttributes;
    bool FRefused = false;
    int FLine = 1;
    // Bytes per code unit (0 until the first bytes were seen) and their order.
    std::size_t FWidth = 0;
    bool FBigEndian = false;
    std::string FPending; // the bytes of an incomplete unit, or of the first few bytes
    TState FState = TState::Text;
    TState FReturn = TState::Text;     // where a quoted value, comment or instruction ends
    TState FDeclReturn = TState::Text; // where a declaration ends
    std::uint32_t FQuote = 0;
    std::size_t FAttributes = 0;
    std::string FBang; // what followed "<!" so far
    int FRun = 0;      // consecutive "-" or "]" or a pending "?"
};

} // namespace cv
