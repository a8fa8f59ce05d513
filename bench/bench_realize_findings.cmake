# The findings are read from the source tree.
target_compile_definitions(bench_realize_findings PRIVATE MARROWBY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
