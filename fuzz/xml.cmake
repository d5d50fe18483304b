# The XML reader's two parses side by side: the single pass over wide text may take a text only
# when the strict parse builds the same document from it.
sc_add_fuzzer(xml_parse_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml/xml_parse_fuzzer.cpp
  LIBS sc_xml CORPUS ${CMAKE_CURRENT_LIST_DIR}/xml/corpus DICT ${CMAKE_CURRENT_LIST_DIR}/xml/xml.dict
  MAXLEN 65536)
