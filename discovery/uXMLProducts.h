// The read-only binding of the update description document: root "Products", one "Product" element
// per offered package. Loading reads the file as a stream and keeps of each product only what the
// binding answers, so memory grows with the products' texts, not with the parser's tree. What is
// kept stays in memory while the list or any product taken from it is alive. The binding never
// writes the document.
//
// Threads: a list and its products may be read from any thread; the requirement test reads the
// registry through Services().Registry.
#pragma once

#include "platform/IRegistry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace cv {

// A document that cannot be read or parsed, a root element other than "Products", or a value
// element that holds more than a single piece of text.
class EXMLDocError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Comparison kinds of a requirement, numbered in the document's order.
enum TCompareType : std::uint8_t {
    ctKeyExist = 1,
    ctKeyNotExist = 2,
    ctValueExist = 3,
    ctValueNotExist = 4,
    ctValueEqualTo = 5,
    ctValueNotEqualTo = 6,
    ctValueLessThan = 7,
    ctValueLessThanOrEqualTo = 8,
    ctValueGreaterThan = 9,
    ctValueGreaterThanOrEqualTo = 10,
};

struct TRequirementData {
    THive RootKey = THive::LocalMachine;
    std::string Key;
    std::string ValueName;
    std::uint8_t CompareType = 0; // a TCompareType once read
    std::optional<std::string> Value;
    bool HasRequirement = false;
};

struct TXMLDocument;
struct TProductSnapshot;

// One "Product" element. Each text getter returns the first child element of that name, the empty
// text when it is missing; it throws EXMLDocError when that element holds anything but a single
// text or CDATA section.
class TXMLProduct {
public:
    std::string Name() const;
    std::string UpgradeCode() const;
    std::string Version() const;
    std::string ReleaseDate() const;
    std::string URL() const;
    std::string InfoURL() const;
    std::string MD5() const;
    std::string Icon() const;
    std::string InstallParams() const;
    std::string Importance() const;

    // Whether the product may be offered on this machine: true without a requirement, false for an
    // incomplete one, else the registry test. Logs as it goes. Throws EConvertError when a numeric
    // comparison cannot convert the "Value" text.
    bool Get_Requirement() const;
    // Reads the first "Requirement" element into record; true when it is complete. Each missing or
    // unknown attribute writes one log line and stops.
    bool Get_RequirementData(TRequirementData& record) const;

private:
    friend class TXMLProductList;
    TXMLProduct(std::shared_ptr<const TXMLDocument> document, const TProductSnapshot* product)
        : FDocument(std::move(document)), FProduct(product) {}
    std::string ElementText(std::size_t value) const;

    std::shared_ptr<const TXMLDocument> FDocument;
    const TProductSnapshot* FProduct;
};

class TXMLProductList {
public:
    int Count() const;
    // Zero-based, in document order; std::out_of_range outside 0 .. Count() - 1.
    TXMLProduct Product(int index) const;

private:
    friend TXMLProductList LoadProductList(const std::string& path);
    explicit TXMLProductList(std::shared_ptr<const TXMLDocument> document) : FDocument(std::move(document)) {}

    std::shared_ptr<const TXMLDocument> FDocument;
};

// Parses the file at path, honouring its declared encoding. Throws EXMLDocError when the file cannot
// be read, is not well-formed, or its root element is not "Products". Never fetches anything from
// the network and never expands entities defined by the document.
TXMLProductList LoadProductList(const std::string& path);

} // namespace cv
