zeph_fuzzer(packet SOURCES ${CMAKE_CURRENT_LIST_DIR}/packet_fuzz.cpp LIBS zeph_app)
zeph_fuzzer(startup_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_text_fuzz.cpp LIBS zeph_app)
