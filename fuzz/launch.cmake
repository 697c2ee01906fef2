zeph_fuzzer(package_params SOURCES ${CMAKE_CURRENT_LIST_DIR}/package_params_fuzz.cpp LIBS zeph_launch)
