/*
 * Checks the header of a tool record's stored block, and reads and writes its int32 fields
 * little-endian, byte by byte, whatever the host order. Also holds the single arrangement values
 * object that every caller shares.
 */
#include "palettes/records/cmd_para_base.h"

#include <cstring>

bool DataCmdParaBase::AcceptBlock(const std::uint8_t* block, std::int32_t size, std::int32_t least) const {
    // At least 8 bytes are needed for the size and id fields.
    if (!block || size < 8 || size < least) return false;
    // The block's own size must lie within the bytes given.
    const std::int32_t declared = BlockInt(block, 0);
    if (declared < least || declared > size) return false;
    return BlockInt(block, 4) == id_;
}

std::int32_t DataCmdParaBase::BlockInt(const std::uint8_t* block, int offset) {
    std::uint32_t v = 0;
    // Bytes 32, 0, 0, 0 give 32 on any host.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{block[offset + i]} << (8 * i);
    return static_cast<std::int32_t>(v);
}

void DataCmdParaBase::PutBlockInt(std::uint8_t* block, int offset, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

ArrangementValues& SharedArrangementValues() {
    static ArrangementValues values;
    return values;
}
