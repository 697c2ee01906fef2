# Telemetry ingestion of the channel server over loopback, against a bare
# HTTP server on the same library in the same run.
zeph_bench(server SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_bench.cpp LIBS zeph_server zeph_report)
zeph_pkg(cpp-httplib)
target_link_libraries(bench_server PRIVATE ${ZEPH_PKG_TARGET})
