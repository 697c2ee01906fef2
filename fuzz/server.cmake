# The channel server's own parsers of outside input: the fault rules file,
# the binary city request, and the request path and Range header.
zeph_fuzzer(server_faults SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_faults_fuzz.cpp LIBS zeph_server)
zeph_fuzzer(server_city SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_city_fuzz.cpp LIBS zeph_server)
zeph_fuzzer(server_request SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_request_fuzz.cpp LIBS zeph_server)
