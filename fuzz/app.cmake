zeph_fuzzer(packet SOURCES ${CMAKE_CURRENT_LIST_DIR}/packet_fuzz.cpp LIBS zeph_app)
zeph_fuzzer(startup_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_text_fuzz.cpp LIBS zeph_app)
zeph_fuzzer(update_document SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_document_fuzz.cpp LIBS zeph_app)
zeph_fuzzer(area_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/area_list_fuzz.cpp LIBS zeph_app)
