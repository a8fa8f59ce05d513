# Qt's application object, as the program starts it; the picture helper
# beside the program.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_first_picture PRIVATE Qt6::Gui)
