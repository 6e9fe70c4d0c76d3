// The id table the navigation view and the sample history find ids in:
// after any run of insertions and removals it finds exactly what a plain
// ordered map holds, with ids alike but for their kind kept apart.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <utility>

#include "net/secret_id_table.hpp"

namespace secret_id_table_test {

using namespace tovek::net;

TEST(SecretIdTable, FindsWhatAnOrderedMapHoldsThroughInsertionsAndRemovals) {
    // Few ids, so runs of probes form and removals must close them; ids
    // alike but for the kind, and ids far apart.
    for (const std::uint64_t spread : {std::uint64_t{1}, std::uint64_t{1} << 40}) {
        SecretIdTable<int> table;
        std::map<std::pair<std::uint64_t, std::uint8_t>, int> held;
        std::mt19937_64 random(spread);
        for (int step = 0; step < 20000; ++step) {
            const std::uint64_t id = (random() % 300) * spread;
            const auto kind = static_cast<std::uint8_t>(random() % 3);
            const int value = step;
            if (random() % 3 == 0) {
                table.erase(id, kind);
                held.erase({id, kind});
            } else {
                const auto [at, fresh] = table.insert(id, kind, value);
                const auto [was, added] = held.try_emplace({id, kind}, value);
                ASSERT_EQ(fresh, added);
                ASSERT_EQ(*at, was->second);
            }
            if (step % 97 == 0) {
                for (std::uint64_t probe = 0; probe < 300; ++probe) {
                    for (std::uint8_t k = 0; k < 3; ++k) {
                        const int* got = table.find(probe * spread, k);
                        const auto want = held.find({probe * spread, k});
                        ASSERT_EQ(got != nullptr, want != held.end()) << step << " " << probe;
                        if (got != nullptr) {
                            ASSERT_EQ(*got, want->second);
                        }
                    }
                }
            }
            ASSERT_EQ(table.size(), held.size());
        }
        table.clear();
        EXPECT_EQ(table.size(), 0u);
        EXPECT_EQ(table.find(held.begin()->first.first, held.begin()->first.second), nullptr);
    }
}

}  // namespace secret_id_table_test
