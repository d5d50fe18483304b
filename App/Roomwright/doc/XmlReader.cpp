#include "XmlReader.h"

#include "FormatText.h"
#include "base/strings.h"

XmlReader::XmlReader() = default;
XmlReader::~XmlReader() = default;

BOOL XmlReader::Load(const std::wstring &text, std::wstring &errorText) {
    document_.reset();
    list_.reset();
    node_ = pugi::xml_node();
    position_ = 0;
    if (text.empty()) {
        errorText = L"EMPTY DOCUMENT!";
        return TRUE;
    }
    const std::string utf8 = sc::WideToUtf8(text);
    auto document = std::make_unique<pugi::xml_document>();
    pugi::xml_parse_result result =
        document->load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    if (result) {
        document_ = std::move(document);
        errorText = L"SUCCESS!";
        return TRUE;
    }
    // Line and column (1-based, in characters) of the place the parser stopped.
    size_t offset = result.offset < 0 ? 0 : static_cast<size_t>(result.offset);
    if (offset > utf8.size())
        offset = utf8.size();
    int line = 1, column = 1;
    for (size_t i = 0; i < offset; ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    errorText =
        FormatText(L"[Lines:%d, Cols:%d]  %s", line, column, sc::Utf8ToWide(result.description()).c_str());
    return FALSE;
}

XmlReader::NodeList XmlReader::SelectElements(const std::wstring &name) {
    if (!document_)
        return nullptr;
    const std::string tag = sc::WideToUtf8(name);
    auto list = std::make_shared<std::vector<pugi::xml_node>>();
    struct Walker : pugi::xml_tree_walker {
        const std::string *tag;
        std::vector<pugi::xml_node> *out;
        bool for_each(pugi::xml_node &node) override {
            if (node.type() == pugi::node_element && *tag == node.name())
                out->push_back(node);
            return true;
        }
    } walker;
    walker.tag = &tag;
    walker.out = list.get();
    document_->traverse(walker);
    list_ = list;
    position_ = 0;
    return list_;
}

pugi::xml_node XmlReader::ItemAtPosition() {
    if (!list_ || position_ < 0 || static_cast<size_t>(position_) >= list_->size())
        return pugi::xml_node();
    return (*list_)[position_];
}

XmlReader::NodeList XmlReader::EnterChildren() {
    if (!node_)
        return nullptr;
    pugi::xml_node item = ItemAtPosition();
    if (!item)
        return nullptr;
    node_ = item;
    if (!item.first_child())
        return nullptr;
    auto list = std::make_shared<std::vector<pugi::xml_node>>();
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling())
        list->push_back(child);
    list_ = list;
    position_ = 0;
    return list_;
}

XmlReader::NodeList XmlReader::LeaveToParent() {
    if (!node_)
        return nullptr;
    pugi::xml_node item = ItemAtPosition();
    if (item)
        node_ = item;
    pugi::xml_node parent = node_.parent();
    if (!parent)
        return nullptr;
    node_ = parent;
    position_ = 0;
    return list_;
}

std::wstring XmlReader::GetNodeName() {
    pugi::xml_node item = ItemAtPosition();
    if (!item)
        return std::wstring();
    node_ = item;
    switch (item.type()) {
    case pugi::node_pcdata:
        return L"#text";
    case pugi::node_cdata:
        return L"#cdata-section";
    default:
        return sc::Utf8ToWide(item.name());
    }
}

std::wstring XmlReader::GetAttribute(const std::wstring &name) {
    pugi::xml_node item = ItemAtPosition();
    if (!item)
        return std::wstring();
    node_ = item;
    pugi::xml_attribute attribute = item.attribute(sc::WideToUtf8(name).c_str());
    if (!attribute)
        return std::wstring();
    return sc::Utf8ToWide(attribute.value());
}

BOOL XmlReader::HasAttribute(const std::wstring &name) {
    pugi::xml_node item = ItemAtPosition();
    if (!item)
        return FALSE;
    node_ = item;
    return item.attribute(sc::WideToUtf8(name).c_str()) ? TRUE : FALSE;
}

int XmlReader::GetInt(const std::wstring &name) {
    return TextToInt(GetAttribute(name));
}
float XmlReader::GetFloat(const std::wstring &name) {
    return TextToFloat(GetAttribute(name));
}

BOOL XmlReader::MoveNext() {
    if (!node_)
        return FALSE;
    pugi::xml_node next = node_.next_sibling();
    if (!next)
        return FALSE;
    node_ = next;
    ++position_;
    return TRUE;
}

void XmlReader::RestoreCursor(const Cursor &cursor) {
    list_ = cursor.list;
    node_ = cursor.node;
    position_ = cursor.position;
}

std::wstring EscapeXmlText(const std::wstring &text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'\'':
            out += L"&apos;";
            break;
        case L'"':
            out += L"&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {
// The name with extension after the last folder separator (either slash, or a drive colon).
std::wstring NamePart(const std::wstring &path) {
    size_t cut = path.find_last_of(L"\\/:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}
} // namespace

void GetFileName(const std::wstring &path, std::wstring &out) {
    if (path.empty())
        return;
    out = NamePart(path);
}

void GetFileExt(const std::wstring &path, std::wstring &out) {
    const std::wstring name = NamePart(path);
    size_t dot = name.rfind(L'.');
    out = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}
