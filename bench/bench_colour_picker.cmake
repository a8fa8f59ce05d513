# The colour picker and the gradation page live in the palettes library;
# their outside references are QImage and QPainter.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_colour_picker PRIVATE palettes Qt6::Gui)
