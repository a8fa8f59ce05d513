# The palette's popups and previews live in the palettes library; their
# outside references are QPainter's gradients.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_link_libraries(bench_palette_pane PRIVATE palettes Qt6::Widgets)
