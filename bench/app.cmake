zeph_bench(app SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp LIBS zeph_app)
