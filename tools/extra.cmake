# The channel server library behind "zephctl serve".
add_subdirectory(server)
target_link_libraries(zephctl PRIVATE zeph_server)
