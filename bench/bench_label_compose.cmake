# Outside reference of bench_label_compose's composites: QPainter drawing the
# label's layers as premultiplied images.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_label_compose PRIVATE Qt6::Gui)
