// Writing into a chain archive's last block in place: room only where the
// block has it, and the bytes committed there read back as written ones.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/archive.h"

namespace VQ {
namespace chain_arc_room_test {

TEST(ChainArcRoom, RoomOnlyWithinTheLastBlockAndItsBytesReadBack) {
    ChainArc chain(16);
    EXPECT_EQ(chain.WriteRoom(4), nullptr);  // no block yet
    const std::uint8_t head[3] = {1, 2, 3};
    chain.Write(head, 3);
    std::uint8_t* room = chain.WriteRoom(13);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(chain.WriteRoom(14), nullptr);  // past the block's end
    EXPECT_EQ(chain.WriteRoom(-1), nullptr);
    for (int i = 0; i < 5; ++i) room[i] = static_cast<std::uint8_t>(10 + i);
    chain.CommitRoom(5);
    EXPECT_EQ(chain.Total(), 8);
    const std::uint8_t tail[10] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    chain.Write(tail, 10);  // goes on into a second block
    EXPECT_EQ(chain.BlockCount(), 2);
    ASSERT_NE(chain.WriteRoom(14), nullptr);
    chain.Close();
    EXPECT_EQ(chain.WriteRoom(1), nullptr);  // a closed chain's block is cut short

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(chain.Total()));
    chain.Read(bytes.data(), chain.Total());
    const std::vector<std::uint8_t> want = {1, 2, 3, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    EXPECT_EQ(bytes, want);
}

}  // namespace chain_arc_room_test
}  // namespace VQ
