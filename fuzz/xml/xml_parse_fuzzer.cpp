// Runs any text through both parses of the XML reader. The single pass may take a text only
// when the strict parse parses it and builds the very same document (node kinds, names, values,
// attributes in order with their decoded values, the text nodes); every text the strict parse
// refuses it must hand over. Values read in place make the same document. The cursor's load
// gives the strict parse's answer.
#include "base/strings.h"
#include "xml/xmlcursor.h"
#include "xml/xmlparse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // UTF-8 text, or after a 0xFF byte raw characters of four bytes each, so that surrogates,
    // values beyond U+10FFFF and every control reach the parses too.
    std::wstring text;
    if (size > 0 && data[0] == 0xFF) {
        for (size_t i = 1; i + 4 <= size; i += 4)
            text += static_cast<wchar_t>(
                static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
                static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3] & 0x7F) << 24);
    } else {
        text = sc::Utf8ToWide(std::string(reinterpret_cast<const char *>(data), size));
    }
    sc::XmlDocument fast, strict;
    const bool taken = sc::ParseXmlWide(text, fast);
    const sc::XmlLoadResult r = sc::ParseXmlStrict(text, strict);
    if (taken && (r.status != sc::XmlLoadResult::Parsed || !fast.SameAs(strict)))
        std::abort();
    if (!taken && !fast.Empty())
        std::abort();
    sc::XmlDocument inPlace;
    if (sc::ParseXmlWide(text, inPlace, sc::XmlValues::InText) != taken || (taken && !inPlace.SameAs(fast)))
        std::abort();
    sc::XmlCursor cursor;
    const sc::XmlLoadResult loaded = cursor.Load(text);
    if (loaded.status != r.status || loaded.line != r.line || loaded.column != r.column ||
        loaded.reason != r.reason || cursor.HasDocument() != (r.status == sc::XmlLoadResult::Parsed))
        std::abort();
    return 0;
}
