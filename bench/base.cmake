zeph_pkg(jsoncpp)
zeph_bench(json SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_bench.cpp LIBS zeph_base ${ZEPH_PKG_TARGET})
