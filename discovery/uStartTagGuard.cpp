/*
 * Feeds a document's bytes through a small state machine that follows XML markup just far enough
 * to count the "=" signs of each start tag. Feed holds the first four bytes until DetectWidth has
 * chosen the unit width and byte order, then assembles units across chunk boundaries in FPending
 * and hands each to Unit. Unit moves between states for tags, quoted values, comments, CDATA,
 * instructions and the document type declaration, and sets FRefused once a start tag passes the
 * cap; from then on every Feed returns false at once.
 */
#include "discovery/uStartTagGuard.h"

#include <string_view>

namespace cv {

void TStartTagGuard::DetectWidth(const unsigned char* b, std::size_t size) {
    // The first four bytes tell the width as the XML specification's appendix on encoding
    // detection lists them: a byte order mark or "<" in the width's zero-padded form.
    FWidth = 1;
    // Fewer than four bytes arrive here only through an empty Feed taken as the end; such text is
    // read 8 bits wide.
    if (size < 4)
        return;
    if ((b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == '<') ||
        (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF)) {
        FWidth = 4;
        FBigEndian = true;
    } else if ((b[0] == '<' && b[1] == 0 && b[2] == 0 && b[3] == 0) ||
               (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0)) {
        FWidth = 4;
    } else if ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && b[1] == '<' && b[2] == 0)) {
        FWidth = 2;
        FBigEndian = true;
    } else if ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == '<' && b[1] == 0 && b[3] == 0)) {
        FWidth = 2;
    }
}

bool TStartTagGuard::Feed(const char* data, std::size_t size) {
    if (FRefused)
        return false;
    std::string_view bytes(data, size);
    if (FWidth == 0) {
        // Up to four bytes are held back until the width is known.
        FPending.append(bytes);
        // An empty call with fewer than four bytes still forces detection, so a short document
        // does not stay undecided.
        if (FPending.size() < 4 && size > 0)
            return true;
        DetectWidth(reinterpret_cast<const unsigned char*>(FPending.data()), FPending.size());
        // FPending is emptied before the recursive call, which then finds the width set and no
        // pending bytes and reads the held bytes as ordinary input.
        const std::string first = std::move(FPending);
        FPending.clear();
        return Feed(first.data(), first.size());
    }
    std::size_t at = 0;
    if (!FPending.empty()) {
        // FPending holds fewer than FWidth bytes here, so missing is at least 1: with width 4 and
        // 3 held bytes, one byte of the new chunk completes the unit.
        const std::size_t missing = FWidth - FPending.size();
        if (size < missing) {
            FPending.append(bytes);
            return true;
        }
        FPending.append(bytes.substr(0, missing));
        at = missing;
        std::uint32_t c = 0;
        for (std::size_t i = 0; i < FWidth; ++i) {
            const auto byte = static_cast<unsigned char>(FPending[FBigEndian ? i : FWidth - 1 - i]);
            c = (c << 8) | byte;
        }
        FPending.clear();
        Unit(c);
    }
    // Stopping at refusal means nothing after the offending tag is counted or kept.
    for (; !FRefused && at + FWidth <= size; at += FWidth) {
        std::uint32_t c = 0;
        for (std::size_t i = 0; i < FWidth; ++i) {
            const auto byte = static_cast<unsigned char>(data[at + (FBigEndian ? i : FWidth - 1 - i)]);
            c = (c << 8) | byte;
        }
        Unit(c);
    }
    // A trailing partial unit waits in FPending for the next chunk.
    if (!FRefused && at < size)
        FPending.assign(data + at, size - at);
    return !FRefused;
}

void TStartTagGuard::Unit(std::uint32_t c) {
    if (c == '\n')
        ++FLine;
    switch (FState) {
    case TState::Text:
        if (c == '<')
            FState = TState::TagOpen;
        break;
    case TState::TagOpen:
        if (c == '!') {
            FBang.clear();
            FState = TState::Bang;
        } else if (c == '?') {
            FReturn = TState::Text;
            FRun = 0;
            FState = TState::Instruction;
        } else if (c == '/') {
            FState = TState::EndTag;
        } else {
            FAttributes = 0;
            FState = TState::StartTag;
        }
        break;
    case TState::Bang:
        // A non-ASCII unit becomes a byte that matches no keyword, so the prefix test below sends
        // it on to SubsetDecl.
        FBang.push_back(c < 0x80 ? static_cast<char>(c) : '\x80');
        if (FBang == "--") {
            FReturn = TState::Text;
            FRun = 0;
            FState = TState::Comment;
        } else if (FBang == "[CDATA[") {
            FRun = 0;
            FState = TState::CData;
        } else if (FBang == "DOCTYPE") {
            FState = TState::Doctype;
        } else if (!std::string_view("--").starts_with(FBang) &&
                   !std::string_view("[CDATA[").starts_with(FBang) &&
                   !std::string_view("DOCTYPE").starts_with(FBang)) {
            // Not well-formed here; the parser will say so. Skipped like a declaration.
            FDeclReturn = TState::Text;
            FState = TState::SubsetDecl;
            // The unit that broke the keyword is read again in SubsetDecl so a quote or ">" in it
            // is not lost; a newline is replayed as a blank so FLine is not counted twice.
            Unit(c == '\n' ? ' ' : c);
        }
        break;
    case TState::StartTag:
        if (c == '"' || c == '\'') {
            FQuote = c;
            FReturn = TState::StartTag;
            FState = TState::Quoted;
        } else if (c == '=') {
            // Each "=" outside quotes counts one attribute, since an "=" inside a value is taken
            // in Quoted; with the cap of 256 the 257th "=" refuses.
            if (++FAttributes > FMaxAttributes)
                FRefused = true;
        } else if (c == '>') {
            FState = TState::Text;
        }
        break;
    case TState::Quoted:
        if (c == FQuote)
            FState = FReturn;
        break;
    case TState::EndTag:
        if (c == '>')
            FState = TState::Text;
        break;
    case TState::Comment:
        // FRun counts the "-" units just before this one, so "-->" ends the comment; testing
        // before FRun is updated keeps ">" itself out of the count.
        if (c == '>' && FRun >= 2)
            FState = FReturn;
        FRun = c == '-' ? FRun + 1 : 0;
        break;
    case TState::CData:
        if (c == '>' && FRun >= 2)
            FState = TState::Text;
        FRun = c == ']' ? FRun + 1 : 0;
        break;
    case TState::Instruction:
        // FRun is 1 only when the previous unit was "?", so "?>" ends the instruction.
        if (c == '>' && FRun == 1)
            FState = FReturn;
        FRun = c == '?' ? 1 : 0;
        break;
    case TState::Doctype:
        if (c == '"' || c == '\'') {
            FQuote = c;
            FReturn = TState::Doctype;
            FState = TState::Quoted;
        } else if (c == '[') {
            FState = TState::Subset;
        } else if (c == '>') {
            FState = TState::Text;
        }
        break;
    case TState::Subset:
        if (c == '<')
            FState = TState::SubsetOpen;
        else if (c == ']')
            FState = TState::Doctype;
        break;
    case TState::SubsetOpen:
        if (c == '!') {
            FBang.clear();
            FState = TState::SubsetBang;
        } else if (c == '?') {
            FReturn = TState::Subset;
            FRun = 0;
            FState = TState::Instruction;
        } else {
            FDeclReturn = TState::Subset;
            FState = TState::SubsetDecl;
        }
        break;
    case TState::SubsetBang:
        FBang.push_back(c < 0x80 ? static_cast<char>(c) : '\x80');
        if (FBang == "--") {
            FReturn = TState::Subset;
            FRun = 0;
            FState = TState::Comment;
        } else if (FBang != "-") {
            FDeclReturn = TState::Subset;
            FState = TState::SubsetDecl;
            Unit(c == '\n' ? ' ' : c);
        }
        break;
    case TState::SubsetDecl:
        if (c == '"' || c == '\'') {
            // A declaration's literal may hold ">".
            FQuote = c;
            FReturn = TState::SubsetDecl;
            FState = TState::Quoted;
        } else if (c == '>') {
            FState = FDeclReturn;
        }
        break;
    }
}

} // namespace cv
