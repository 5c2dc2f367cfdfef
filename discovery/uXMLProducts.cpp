#include "discovery/uXMLProducts.h"

#include "discovery/uXMLDocument.h"

#include <libxml/parser.h>

#include <fstream>
#include <iterator>
#include <limits>

namespace cv {

std::string QualifiedName(const xmlNode* node) {
    std::string name = reinterpret_cast<const char*>(node->name);
    if (node->ns && node->ns->prefix)
        name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
    return name;
}

const xmlNode* FirstChildElement(const xmlNode* parent, const char* name) {
    for (const xmlNode* child = parent->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && QualifiedName(child) == name)
            return child;
    return nullptr;
}

std::optional<std::string> AttributeText(const xmlNode* element, const char* name) {
    xmlChar* value = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::nullopt;
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

namespace {

struct TParserCtxtFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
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
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw EXMLDocError("Cannot open \"" + path + "\"");
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        throw EXMLDocError("Cannot read \"" + path + "\"");
    if (content.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw EXMLDocError("\"" + path + "\" is too large");

    std::unique_ptr<xmlParserCtxt, TParserCtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw EXMLDocError("Out of memory parsing \"" + path + "\"");
    // No network, no external DTD, no entity substitution: the document is data from a server.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    auto document = std::make_shared<TXMLDocument>();
    document->Doc.reset(xmlCtxtReadMemory(ctxt.get(), content.data(), static_cast<int>(content.size()),
                                          path.c_str(), nullptr, options));
    if (!document->Doc || !ctxt->wellFormed)
        throw EXMLDocError("Error parsing \"" + path + "\": " + ParseErrorText(ctxt.get()));

    const xmlNode* root = xmlDocGetRootElement(document->Doc.get());
    if (!root)
        throw EXMLDocError("\"" + path + "\" has no root element");
    if (QualifiedName(root) != "Products")
        throw EXMLDocError("\"" + path + "\" has the root element \"" + QualifiedName(root) +
                           "\" instead of \"Products\"");
    for (const xmlNode* child = root->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && QualifiedName(child) == "Product")
            document->Products.push_back(child);
    return TXMLProductList(std::move(document));
}

int TXMLProductList::Count() const {
    return static_cast<int>(FDocument->Products.size());
}

TXMLProduct TXMLProductList::Product(int index) const {
    if (index < 0 || index >= Count())
        throw std::out_of_range("Product index " + std::to_string(index) + " out of range");
    return TXMLProduct(FDocument, FDocument->Products[static_cast<std::size_t>(index)]);
}

std::string TXMLProduct::ElementText(const char* name) const {
    const xmlNode* element = FirstChildElement(FNode, name);
    if (!element || !element->children)
        return {};
    const xmlNode* only = element->children;
    if (only->next || (only->type != XML_TEXT_NODE && only->type != XML_CDATA_SECTION_NODE))
        throw EXMLDocError("Element \"" + std::string(name) + "\" does not contain a single text node");
    return only->content ? reinterpret_cast<const char*>(only->content) : "";
}

std::string TXMLProduct::Name() const {
    return ElementText("Name");
}
std::string TXMLProduct::UpgradeCode() const {
    return ElementText("UpgradeCode");
}
std::string TXMLProduct::Version() const {
    return ElementText("Version");
}
std::string TXMLProduct::ReleaseDate() const {
    return ElementText("ReleaseDate");
}
std::string TXMLProduct::URL() const {
    return ElementText("URL");
}
std::string TXMLProduct::InfoURL() const {
    return ElementText("InfoURL");
}
std::string TXMLProduct::MD5() const {
    return ElementText("MD5");
}
std::string TXMLProduct::Icon() const {
    return ElementText("Icon");
}
std::string TXMLProduct::InstallParams() const {
    return ElementText("InstallParams");
}
std::string TXMLProduct::Importance() const {
    return ElementText("Importance");
}

} // namespace cv
