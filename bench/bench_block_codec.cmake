# The outside references of the block codec benchmark: LZ4 and zstd from Debian.
target_link_libraries(bench_block_codec PRIVATE lz4 zstd)
