# The label view lives in the application library; its outside reference is
# QPainter::drawImage.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_link_libraries(bench_label_view PRIVATE marrowby3_app vq_testing Qt6::Widgets)
target_compile_definitions(bench_label_view PRIVATE
  BENCH_PROGRAM_DIR="$<TARGET_FILE_DIR:marrowby3>")
add_dependencies(bench_label_view marrowby3)
