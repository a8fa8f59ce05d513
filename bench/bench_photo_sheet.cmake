# The outside reference of bench_photo_sheet: zstd from Debian.
target_link_libraries(bench_photo_sheet PRIVATE zstd)
