# The tool switch needs the command bar (palettes) and the test host; its
# outside references are QPainter and QImageReader.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_link_libraries(bench_tool_switch PRIVATE palettes vq_testing Qt6::Widgets)
