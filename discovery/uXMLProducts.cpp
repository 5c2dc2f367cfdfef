#include "discovery/uXMLProducts.h"

#include "discovery/uStartTagGuard.h"
#include "discovery/uXMLDocument.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unordered_map>

namespace cv {

const std::array<const char*, ProductValueCount> ProductValueNames = {
    "Name",    "UpgradeCode", "Version", "ReleaseDate",   "URL",
    "InfoURL", "MD5",         "Icon",    "InstallParams", "Importance"};
const std::array<const char*, RequirementAttributeCount> RequirementAttributeNames = {
    "Root", "Compare", "Key", "ValueName", "Value"};

void TProductSnapshot::Keep(TPiece& piece, const char* text) {
    const std::size_t length = text ? std::strlen(text) : 0;
    if (Texts.size() + length > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("product text too long");
    piece.Offset = static_cast<std::uint32_t>(Texts.size());
    piece.Length = static_cast<std::uint32_t>(length);
    piece.State = TState::Text;
    Texts.append(text ? text : "", length);
}

namespace {

// The element's name as written, with its prefix when it has one.
std::string QualifiedName(const xmlNode* node) {
    std::string name = reinterpret_cast<const char*>(node->name);
    if (node->ns && node->ns->prefix)
        name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
    return name;
}

// Whether the element's qualified name is name, which has no prefix.
bool NamedAs(const xmlNode* element, const char* name) {
    return !(element->ns && element->ns->prefix) &&
           std::strcmp(reinterpret_cast<const char*>(element->name), name) == 0;
}

// Takes what the binding reads of one Product element: the text of the first child element of each
// value name, and the attributes of the first Requirement element. The attributes are read the way
// the tree answers them, defaults that the document's DTD declares included.
TProductSnapshot Snapshot(const xmlNode* product) {
    TProductSnapshot snapshot;
    const xmlNode* requirement = nullptr;
    for (const xmlNode* child = product->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (!requirement && NamedAs(child, "Requirement")) {
            requirement = child;
            continue;
        }
        for (std::size_t value = 0; value < ProductValueCount; ++value) {
            TProductSnapshot::TPiece& piece = snapshot.Values[value];
            if (piece.State != TProductSnapshot::TState::Missing || !NamedAs(child, ProductValueNames[value]))
                continue;
            const xmlNode* only = child->children;
            if (!only)
                snapshot.Keep(piece, "");
            else if (only->next || (only->type != XML_TEXT_NODE && only->type != XML_CDATA_SECTION_NODE))
                piece.State = TProductSnapshot::TState::NotSingleText;
            else
                snapshot.Keep(piece, reinterpret_cast<const char*>(only->content));
            break;
        }
    }
    if (requirement) {
        snapshot.HasRequirement = true;
        for (std::size_t attribute = 0; attribute < RequirementAttributeCount; ++attribute) {
            xmlChar* value = xmlGetNoNsProp(
                requirement, reinterpret_cast<const xmlChar*>(RequirementAttributeNames[attribute]));
            if (!value)
                continue;
            try {
                snapshot.Keep(snapshot.Requirement[attribute], reinterpret_cast<const char*>(value));
            } catch (...) {
                xmlFree(value);
                throw;
            }
            xmlFree(value);
        }
    }
    snapshot.Texts.shrink_to_fit();
    return snapshot;
}

// The parse in progress: the products read so far and the file being read.
struct TStreamState {
    std::ifstream File;
    std::vector<TProductSnapshot> Products;
    bool OutOfMemory = false;
    // Every byte passes the guard before the parser gets it.
    TStartTagGuard Guard;
    // An element would get more attributes than the cap: from a start tag (at this line), from
    // the defaults the document type declares, or from an entity's markup.
    bool TooManyAttributes = false;
    int TooManyAttributesLine = 0;
    // Declared attributes per element name.
    std::unordered_map<std::string, std::size_t> Declared;
};

void RefuseAttributes(xmlParserCtxt* ctxt, TStreamState& state, int line) {
    state.TooManyAttributes = true;
    state.TooManyAttributesLine = line;
    xmlStopParser(ctxt);
}

// Each declared default is added to every start tag of its element, and checked as the tag's own
// attributes are.
void AttributeDecl(void* context, const xmlChar* element, const xmlChar* name, int type, int def,
                   const xmlChar* defaultValue, xmlEnumeration* tree) {
    auto* ctxt = static_cast<xmlParserCtxt*>(context);
    auto* state = static_cast<TStreamState*>(ctxt->_private);
    try {
        if (++state->Declared[reinterpret_cast<const char*>(element)] > MaxAttributesPerElement) {
            xmlFreeEnumeration(tree);
            RefuseAttributes(ctxt, *state, xmlSAX2GetLineNumber(context));
            return;
        }
    } catch (...) {
        xmlFreeEnumeration(tree);
        state->OutOfMemory = true;
        xmlStopParser(ctxt);
        return;
    }
    xmlSAX2AttributeDecl(context, element, name, type, def, defaultValue, tree);
}

// An entity's markup is parsed where the entity is referenced, without passing the guard of the
// file: its value (character references already replaced) passes one of its own.
void EntityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicId,
                const xmlChar* systemId, xmlChar* content) {
    auto* ctxt = static_cast<xmlParserCtxt*>(context);
    if (content) {
        TStartTagGuard guard;
        guard.AssumeUtf8();
        const char* text = reinterpret_cast<const char*>(content);
        if (!guard.Feed(text, std::strlen(text))) {
            RefuseAttributes(ctxt, *static_cast<TStreamState*>(ctxt->_private),
                             xmlSAX2GetLineNumber(context));
            return;
        }
    }
    xmlSAX2EntityDecl(context, name, type, publicId, systemId, content);
}

// libxml2's own tree builder makes each element, so texts, CDATA sections and entity references
// come out exactly as in a whole tree. When a child of the root element ends, the products among
// them are taken as snapshots and the root's children are freed: the tree never holds more than one
// product. This runs inside the C parser, so nothing may be thrown from here.
void EndElementNs(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    auto* ctxt = static_cast<xmlParserCtxt*>(context);
    xmlNode* ended = ctxt->node;
    xmlSAX2EndElementNs(context, localname, prefix, uri);
    if (!ended || !ended->parent || ended->parent->type != XML_ELEMENT_NODE ||
        ended->parent->parent != reinterpret_cast<xmlNode*>(ctxt->myDoc))
        return;
    auto* state = static_cast<TStreamState*>(ctxt->_private);
    if (NamedAs(ended, "Product")) {
        try {
            state->Products.push_back(Snapshot(ended));
        } catch (...) {
            state->OutOfMemory = true;
            xmlStopParser(ctxt);
            return;
        }
    }
    xmlNode* root = ended->parent;
    while (xmlNode* child = root->children) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
    }
}

int ReadFile(void* context, char* buffer, int length) {
    auto* state = static_cast<TStreamState*>(context);
    state->File.read(buffer, length);
    if (state->File.bad())
        return -1;
    const auto count = static_cast<int>(state->File.gcount());
    // A read error ends the parse before the parser sees the tag.
    if (!state->Guard.Feed(buffer, static_cast<std::size_t>(count))) {
        state->TooManyAttributes = true;
        state->TooManyAttributesLine = state->Guard.Line();
        return -1;
    }
    return count;
}

struct TParserCtxtFree {
    void operator()(xmlParserCtxt* ctxt) const {
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
        xmlFreeParserCtxt(ctxt);
    }
};

std::string ParseErrorText(const xmlParserCtxt* ctxt) {
    const xmlError* error = ctxt ? &ctxt->lastError : nullptr;
    if (!error || !error->message)
        return "the document is not well-formed";
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message + " (line " + std::to_string(error->line) + ")";
}

} // namespace

TXMLProductList LoadProductList(const std::string& path) {
    TStreamState state;
    state.File.open(path, std::ios::binary);
    if (!state.File)
        throw EXMLDocError("Cannot open \"" + path + "\"");
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    if (!sizeError && size > static_cast<std::uintmax_t>(std::numeric_limits<int>::max()))
        throw EXMLDocError("\"" + path + "\" is too large");

    xmlSAXHandler handler;
    xmlSAXVersion(&handler, 2);
    handler.endElementNs = EndElementNs;
    handler.attributeDecl = AttributeDecl;
    handler.entityDecl = EntityDecl;
    // The parser pulls the file through ReadFile a few kilobytes at a time. The SAX callbacks get the
    // context itself, as libxml2's tree builder expects, and find state in its _private field.
    std::unique_ptr<xmlParserCtxt, TParserCtxtFree> ctxt(
        xmlCreateIOParserCtxt(&handler, nullptr, ReadFile, nullptr, &state, XML_CHAR_ENCODING_NONE));
    if (!ctxt)
        throw EXMLDocError("Out of memory parsing \"" + path + "\"");
    ctxt->_private = &state;
    // No network, no external DTD, no entity substitution: the document is data from a server.
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlParseDocument(ctxt.get());
    if (state.TooManyAttributes)
        throw EXMLDocError("Error parsing \"" + path + "\": an element has more than " +
                           std::to_string(MaxAttributesPerElement) + " attributes (line " +
                           std::to_string(state.TooManyAttributesLine) + ")");
    if (state.OutOfMemory)
        throw EXMLDocError("Out of memory parsing \"" + path + "\"");
    if (state.File.bad())
        throw EXMLDocError("Cannot read \"" + path + "\"");
    if (!ctxt->myDoc || !ctxt->wellFormed)
        throw EXMLDocError("Error parsing \"" + path + "\": " + ParseErrorText(ctxt.get()));

    const xmlNode* root = xmlDocGetRootElement(ctxt->myDoc);
    if (!root)
        throw EXMLDocError("\"" + path + "\" has no root element");
    if (QualifiedName(root) != "Products")
        throw EXMLDocError("\"" + path + "\" has the root element \"" + QualifiedName(root) +
                           "\" instead of \"Products\"");
    auto document = std::make_shared<TXMLDocument>();
    document->Products = std::move(state.Products);
    return TXMLProductList(std::move(document));
}

int TXMLProductList::Count() const {
    return static_cast<int>(FDocument->Products.size());
}

TXMLProduct TXMLProductList::Product(int index) const {
    if (index < 0 || index >= Count())
        throw std::out_of_range("Product index " + std::to_string(index) + " out of range");
    return TXMLProduct(FDocument, &FDocument->Products[static_cast<std::size_t>(index)]);
}

std::string TXMLProduct::ElementText(std::size_t value) const {
    const TProductSnapshot::TPiece& piece = FProduct->Values[value];
    if (piece.State == TProductSnapshot::TState::NotSingleText)
        throw EXMLDocError("Element \"" + std::string(ProductValueNames[value]) +
                           "\" does not contain a single text node");
    return FProduct->Text(piece);
}

std::string TXMLProduct::Name() const {
    return ElementText(pvName);
}
std::string TXMLProduct::UpgradeCode() const {
    return ElementText(pvUpgradeCode);
}
std::string TXMLProduct::Version() const {
    return ElementText(pvVersion);
}
std::string TXMLProduct::ReleaseDate() const {
    return ElementText(pvReleaseDate);
}
std::string TXMLProduct::URL() const {
    return ElementText(pvURL);
}
std::string TXMLProduct::InfoURL() const {
    return ElementText(pvInfoURL);
}
std::string TXMLProduct::MD5() const {
    return ElementText(pvMD5);
}
std::string TXMLProduct::Icon() const {
    return ElementText(pvIcon);
}
std::string TXMLProduct::InstallParams() const {
    return ElementText(pvInstallParams);
}
std::string TXMLProduct::Importance() const {
    return ElementText(pvImportance);
}

} // namespace cv
