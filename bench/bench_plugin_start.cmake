# The start of the application library's window, with the program's own
# plug-ins copied; the trial program linked beside the bench, where the
# program looks for it beside its own executable.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_link_libraries(bench_plugin_start PRIVATE marrowby3_app vq_testing Qt6::Widgets)
target_compile_definitions(bench_plugin_start PRIVATE BENCH_PROGRAM_DIR="$<TARGET_FILE_DIR:marrowby3>")
add_dependencies(bench_plugin_start marrowby3 marrowby3-plugin-trial)
file(CREATE_LINK ${PROJECT_BINARY_DIR}/app/marrowby3-plugin-trial ${CMAKE_CURRENT_BINARY_DIR}/marrowby3-plugin-trial
     SYMBOLIC)
