// Water records from a map file drive the water load: any sequence must end
// in a refusal or in a tree that exports and reloads to itself, and an
// abandoned load must retire cleanly.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/fuzz_reader.hpp"
#include "world/water_export.hpp"
#include "world/water_load.hpp"
#include "world/water_retire.hpp"

namespace {

using namespace tovek::world;

using fuzz_support::check;
using fuzz_support::Reader;

// Steps a retirement until it finishes, for a job that failed part way as well as for one that ran
// to its end. The capacity grows with the depth of the tree: 3 levels give 63 * 3 + 1 = 190. A
// refused step trips the check.
void retire(WaterLoad& job) {
    auto water = WaterRetirement::with_capacity(63 * job.tree().levels + 1);
    check(water.has_value());
    for (;;) {
        const auto r = water_load_step(job, *water, [] { return false; });
        check(!r.refused);
        if (r.finished) break;
    }
}

// Runs a job with small unit budgets; true when it is Done.
bool run(WaterLoad& job, Reader& in) {
    for (;;) {
        // Budgets of 1 to 4 units make the job stop and resume at many points. After a false
        // result the job still belongs to the caller, who has to retire it.
        const auto r = job.step(1 + in.take(1) % 4);
        if (!r.ok()) return false;
        if (*r) return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const WaterExtents extents{1 + in.take(1) % 40, 1 + in.take(1) % 6, 1 + in.take(1) % 40};
    const std::uint64_t count = in.take(1) % 24;
    std::vector<WaterRegion> records;
    std::uint64_t entries = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        WaterRegion r;
        // Corners reach 43 while an extent is at most 40, so some records start outside the map.
        r.x0 = in.take(1) % 44;
        r.z0 = in.take(1) % 44;
        // A width or depth of 0 is possible and gives a record that covers nothing.
        r.x1 = r.x0 + in.take(1) % 6;
        r.z1 = r.z0 + in.take(1) % 6;
        r.bottom = in.take(1) % 8;
        r.top = in.take(2) % 2200;
        const std::uint64_t style = in.take(1);
        // Multiples of 3 become fully opaque, 0 among them; other values stand as they are, so 4
        // stays 4.
        r.style.opacity = static_cast<std::uint8_t>(style % 3 == 0 ? 255 : style);
        r.style.body = static_cast<std::uint32_t>(style % 2);
        r.flow = {static_cast<std::int16_t>(in.take(2)), static_cast<std::int16_t>(in.take(1) % 3)};
        records.push_back(r);
        // One entry for each column a record covers: 3 by 2 adds 6. Overlapping records are
        // counted in full each time.
        if (r.x1 > r.x0 && r.z1 > r.z0) entries += (r.x1 - r.x0) * (r.z1 - r.z0);
    }

    auto builder = WaterBuilder::create(extents, records.size(), entries);
    if (!builder.ok()) return 0;
    // The result is dropped because the count below covers every record: a job that finished
    // without one of them would fail the work check.
    for (const auto& r : records) (void)builder->accept(r);
    auto job = builder->finish();
    if (!job.ok()) return 0;
    if (!run(*job, in)) {
        retire(*job);
        return 0;
    }
    // The work is exact, 7 units an entry, however the budgets sliced it: 6 entries take 42.
    check(job->work_done() == 7 * entries);
    const WaterColumns tree = job->tree();

    // Export and load again: the same tree.
    std::vector<WaterRegion> exported;
    WaterExport e = WaterExport::create(tree.root, tree.levels);
    while (!e.finished()) {
        std::uint64_t budget = 1 + in.take(1) % 3;
        // A call may yield no region before the export has finished, so the loop asks finished()
        // and not the result.
        if (auto r = e.next(budget)) exported.push_back(*r);
    }
    std::uint64_t exported_entries = 0;
    for (const auto& r : exported) exported_entries += (r.x1 - r.x0) * (r.z1 - r.z0);
    // Compares covered area, not the number of regions, which may differ from the number of
    // records.
    check(exported_entries == entries);
    auto again = WaterBuilder::create(extents, exported.size(), exported_entries);
    check(again.ok());
    for (const auto& r : exported) check(again->accept(r).ok());
    auto reload = again->finish();
    check(reload.ok());
    // The budgets come from later input than those of the first run, so the tree must not depend
    // on how the steps were cut.
    check(run(*reload, in));
    check(reload->tree() == tree);
    retire(*job);
    return 0;
}
