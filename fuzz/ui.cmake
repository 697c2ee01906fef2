include(ZephResources)
zeph_fuzzer(ui_markup SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_markup_fuzz.cpp LIBS zeph_ui)
# A few small pictures, so that skins in the input have something to draw.
zeph_embed_resources(fuzz_ui_markup DIR ${PROJECT_SOURCE_DIR}/tests/data/ui/res)
zeph_fuzzer(ui_richtext SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_richtext_fuzz.cpp LIBS zeph_ui)
zeph_fuzzer(ui_animation_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_animation_text_fuzz.cpp LIBS zeph_ui)
# The definition sets on their own: strings, style classes and skin lists,
# the skins drawn with the same small pictures.
zeph_fuzzer(ui_string SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_string_fuzz.cpp LIBS zeph_ui)
zeph_fuzzer(ui_style SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_style_fuzz.cpp LIBS zeph_ui)
zeph_fuzzer(ui_skin SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_skin_fuzz.cpp LIBS zeph_ui)
zeph_embed_resources(fuzz_ui_skin DIR ${PROJECT_SOURCE_DIR}/tests/data/ui/res)
