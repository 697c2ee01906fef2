# From process start to the first painted frame: the packed installer
# (packet unpacked, configuration server down) against a bare program that
# opens a window of the same size and draws one line of text, both on the
# headless backend, in the same run.
add_executable(first_frame_bare ${CMAKE_CURRENT_LIST_DIR}/first_frame_bare.cpp)
target_compile_options(first_frame_bare PRIVATE ${ZEPH_WARNINGS})
target_link_libraries(first_frame_bare PRIVATE zeph_platform)
zeph_bench(first_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/first_frame_bench.cpp LIBS zeph_base)
add_dependencies(bench_first_frame first_frame_bare zephsetup zephctl)
target_compile_definitions(bench_first_frame PRIVATE
  ZEPH_FIRST_FRAME_BARE="$<TARGET_FILE:first_frame_bare>"
  ZEPHSETUP_PATH="$<TARGET_FILE:zephsetup>"
  ZEPHCTL_PATH="$<TARGET_FILE:zephctl>"
  ZEPH_PACKET_DIR="${PROJECT_SOURCE_DIR}/resources/packet")
