# The option pane lives in the palettes library; its outside reference is
# Qt's own font database.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_link_libraries(bench_option_font_list PRIVATE palettes Qt6::Widgets)
