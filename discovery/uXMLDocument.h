// The parsed document behind the product bindings, and the few tree look-ups they share. Internal to
// discovery/.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cv {

struct TXMLDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

struct TXMLDocument {
    std::unique_ptr<xmlDoc, TXMLDocFree> Doc;
    std::vector<const xmlNode*> Products; // the root's "Product" elements in document order
};

// The element's name as written, with its prefix when it has one.
std::string QualifiedName(const xmlNode* node);
// The first child element with that qualified name, or nullptr.
const xmlNode* FirstChildElement(const xmlNode* parent, const char* name);
// The attribute without namespace of that exact name, or nothing.
std::optional<std::string> AttributeText(const xmlNode* element, const char* name);

} // namespace cv
