include(ZephResources)
zeph_fuzzer(ui_markup SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_markup_fuzz.cpp LIBS zeph_ui)
# A few small pictures, so that skins in the input have something to draw.
zeph_embed_resources(fuzz_ui_markup DIR ${PROJECT_SOURCE_DIR}/tests/data/ui/res)
zeph_fuzzer(ui_richtext SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_richtext_fuzz.cpp LIBS zeph_ui)
zeph_fuzzer(ui_animation_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_animation_text_fuzz.cpp LIBS zeph_ui)
