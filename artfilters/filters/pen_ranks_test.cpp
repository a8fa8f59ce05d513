// Pen drawing's tone ranks of mean samples: the wide form (sixteen means at
// once) looks up what the plain loop does, at the ends of the sample range,
// on sums where the division by three rounds, and on rows of any length.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "artfilters/filters/filter_gpen.h"

namespace pen_ranks_test {

TEST(PenRanks, WideLooksUpAsPlain) {
    // A table whose every entry differs from its neighbours, so that a
    // mean off by one shows.
    std::vector<std::uint16_t> table(65536);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint16_t>((i * 40503u) ^ (i >> 3));
    std::mt19937 random(11);
    struct Case {
        const char* name;
        int kind;  // 0 random, 1 all 65535, 2 all 0, 3 sums around multiples of three
    };
    const Case cases[] = {{"random", 0}, {"white", 1}, {"black", 2}, {"thirds", 3}};
    for (const Case& c : cases) {
        for (const int n : {0, 1, 15, 16, 17, 33, 255, 2101}) {
            std::vector<std::uint16_t> r(static_cast<std::size_t>(n) + 1), g(r.size()), b(r.size());
            for (int x = 0; x < n; ++x) {
                const auto at = static_cast<std::size_t>(x);
                if (c.kind == 0) {
                    r[at] = static_cast<std::uint16_t>(random());
                    g[at] = static_cast<std::uint16_t>(random());
                    b[at] = static_cast<std::uint16_t>(random());
                } else if (c.kind == 3) {
                    const int base = static_cast<int>(random() % 65535);
                    r[at] = g[at] = static_cast<std::uint16_t>(base);
                    b[at] = static_cast<std::uint16_t>(base + x % 2);
                } else {
                    r[at] = g[at] = b[at] = c.kind == 1 ? 65535 : 0;
                }
            }
            std::vector<std::uint16_t> plain(r.size(), 7), wide(r.size(), 7);
            GPenRanksOfMeans(r.data(), g.data(), b.data(), table.data(), plain.data(), n, false);
            GPenRanksOfMeans(r.data(), g.data(), b.data(), table.data(), wide.data(), n, true);
            EXPECT_EQ(plain, wide) << c.name << " n " << n;
            // Nothing past the row is written.
            EXPECT_EQ(wide.back(), 7) << c.name << " n " << n;
            if (n > 0 && c.kind == 1) {
                EXPECT_EQ(plain[0], table[65535]);
            }
        }
    }
}

}  // namespace pen_ranks_test
