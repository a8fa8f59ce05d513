# Outside references of bench_picture_io: libjpeg-turbo's TurboJPEG and Qt's
# image reader.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_picture_io PRIVATE PkgConfig::TURBOJPEG Qt6::Gui)
