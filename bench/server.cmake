# Telemetry ingestion of the channel server over loopback, against a bare
# HTTP server on the same library in the same run; and several serve
# processes on one PostgreSQL store against one on an SQLite file.
zeph_bench(server SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_bench.cpp LIBS zeph_server zeph_report)
zeph_pkg(cpp-httplib)
target_link_libraries(bench_server PRIVATE ${ZEPH_PKG_TARGET})

# The PostgreSQL server comes from the tests' helper, which needs no test
# framework.
zeph_bench(server_scaling SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_scaling_bench.cpp
           ${PROJECT_SOURCE_DIR}/tests/server/postgres_cluster.cpp LIBS zeph_server zeph_report)
target_link_libraries(bench_server_scaling PRIVATE ${ZEPH_PKG_TARGET})
add_dependencies(bench_server_scaling zephctl)
target_compile_definitions(bench_server_scaling PRIVATE ZEPHCTL_PATH="$<TARGET_FILE:zephctl>")
