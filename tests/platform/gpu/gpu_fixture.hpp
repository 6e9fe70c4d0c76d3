#pragma once
// A device on a chosen backend, with the uncaptured errors it raised kept
// for inspection.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/instance.hpp"

namespace tovek::gpu::testing {

struct GpuDevice {
    Instance instance;
    Adapter adapter;
    Device device;
    Queue queue;
    std::vector<Error> uncaptured;

    // Default budget 256 MiB, enough for every test that does not aim at it.
    static std::unique_ptr<GpuDevice> open(BackendKind backend, std::uint64_t budget = std::uint64_t(256) << 20,
                                           const Surface* surface = nullptr, Instance* with_instance = nullptr) {
        auto g = std::make_unique<GpuDevice>();
        g->instance = with_instance ? *with_instance : Instance(InstanceDescriptor{{backend}, budget});
        auto adapter = g->instance.request_adapter(surface);
        if (!adapter) {
            ADD_FAILURE() << "no adapter: " << adapter.error().text();
            return nullptr;
        }
        g->adapter = *adapter;
        auto dq = g->adapter.request_device({"Tovek", Limits::downlevel(g->adapter.limits())});
        if (!dq) {
            ADD_FAILURE() << "no device: " << dq.error().text();
            return nullptr;
        }
        g->device = dq->device;
        g->queue = dq->queue;
        g->device.set_uncaptured_error_handler([raw = g.get()](const Error& e) { raw->uncaptured.push_back(e); });
        return g;
    }
};

inline const char* backend_param_name(const ::testing::TestParamInfo<BackendKind>& info) {
    return info.param == BackendKind::Gl ? "Gl" : "Fake";
}

// Polls a scope result until it is in (the fake may keep it pending).
inline std::optional<Error> settle(ScopeResult r) {
    for (int i = 0; i < 100 && !r.poll(); ++i) {
    }
    return r.error();
}

}  // namespace tovek::gpu::testing

namespace tovek::gpu {
inline void PrintTo(BackendKind kind, std::ostream* os) { *os << backend_name(kind); }
}  // namespace tovek::gpu
