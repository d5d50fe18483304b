// The editor's reader against the document table every reader of the system must agree on.
#include "XmlReader.h"
#include "xml_testing/xml_cases.h"

#include <gtest/gtest.h>

TEST(XmlReaderTable, SameAnswerAndTextAsEveryReader) {
    for (const sc::testing::XmlDocumentCase &c : sc::testing::XmlDocumentCases()) {
        SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 80)));
        rw::XmlReader reader;
        std::wstring error = L"untouched";
        EXPECT_EQ(reader.Load(c.text, error), c.loads ? TRUE : FALSE);
        EXPECT_EQ(error, c.message);
        rw::XmlReader::NodeList list = reader.SelectElements(L"a");
        // Only a parsed document can be read: an empty or failed text leaves none.
        EXPECT_EQ(list != nullptr, c.loads && !c.text.empty());
        EXPECT_EQ(reader.GetAttribute(L"v"), c.value);
    }
}
