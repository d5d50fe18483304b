# The editor's readers: the project file (.spa) with its counted strings, the template file
# (.tmpl), the XML cursor over engine notifications, the script reader, the resource library,
# the texture animation page and the particle page.
sc_add_fuzzer(roomwright_project_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/roomwright/project_fuzzer.cpp
  LIBS roomwright_core CORPUS ${CMAKE_CURRENT_LIST_DIR}/roomwright/corpus)
sc_add_fuzzer(roomwright_template_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/roomwright/template_fuzzer.cpp
  LIBS roomwright_core CORPUS ${CMAKE_CURRENT_LIST_DIR}/roomwright/template_corpus
  DICT ${CMAKE_CURRENT_LIST_DIR}/roomwright/template.dict)
sc_add_fuzzer(roomwright_xml_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/roomwright/xml_fuzzer.cpp
  LIBS roomwright_core DICT ${CMAKE_CURRENT_LIST_DIR}/roomwright/xml.dict)
sc_add_fuzzer(roomwright_script_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/roomwright/script_reader_fuzzer.cpp
  LIBS roomwright_doc CORPUS ${CMAKE_CURRENT_LIST_DIR}/roomwright/script_corpus DICT ${CMAKE_CURRENT_LIST_DIR}/roomwright/xml.dict)
sc_add_fuzzer(roomwright_library_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/roomwright/library_fuzzer.cpp
  LIBS roomwright_doc CORPUS ${CMAKE_CURRENT_LIST_DIR}/roomwright/library_corpus)
sc_add_fuzzer(roomwright_texture_page_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/roomwright/texture_page_fuzzer.cpp
  LIBS roomwright_doc CORPUS ${CMAKE_CURRENT_LIST_DIR}/roomwright/texture_page_corpus)
sc_add_fuzzer(roomwright_particle_page_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/roomwright/particle_page_fuzzer.cpp
  LIBS roomwright_doc)
