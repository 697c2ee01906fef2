zeph_bench(launch SOURCES ${CMAKE_CURRENT_LIST_DIR}/launch_bench.cpp LIBS zeph_launch)
