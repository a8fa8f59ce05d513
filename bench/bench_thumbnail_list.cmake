# The thumbnail list lives in the files library; its outside reference is
# Qt's QImageReader decoding at a scaled size, drawn with QPainter.
find_package(Qt6 REQUIRED COMPONENTS Widgets Gui)
target_link_libraries(bench_thumbnail_list PRIVATE files Qt6::Widgets Qt6::Gui)
