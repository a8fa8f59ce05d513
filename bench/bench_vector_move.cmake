# The move goes through the main window (the application library); its
# outside reference is QPainterPath::translated with QPainter.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_link_libraries(bench_vector_move PRIVATE marrowby3_app vq_testing Qt6::Widgets)
target_compile_definitions(bench_vector_move PRIVATE
  BENCH_PROGRAM_DIR="$<TARGET_FILE_DIR:marrowby3>")
add_dependencies(bench_vector_move marrowby3)
