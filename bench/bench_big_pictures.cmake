# The big pictures go through the main window (the application library);
# the outside references are Qt's image reader and writer and zstd.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_link_libraries(bench_big_pictures PRIVATE marrowby3_app vq_testing Qt6::Widgets zstd)
target_compile_definitions(bench_big_pictures PRIVATE
  BENCH_PROGRAM_DIR="$<TARGET_FILE_DIR:marrowby3>")
add_dependencies(bench_big_pictures marrowby3)
