#pragma once
// One frame run through the plug-in, kept as the host sees it afterwards.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "emuhost/emulated_host.h"
#include "tests/support/guarded_frames.h"

using namespace vistrace;

struct HostRun {
    int32_t result;
    bool exchanged;               // the plug-in swapped the edit and temp images
    HostFrame picture;            // the buffer the host goes on with
    HostFrame other;              // the buffer the host does not take
    bool margins_intact;          // no write outside the picture of either buffer
    std::vector<ServiceCall> calls;

    int64_t count(ServiceCall::Kind kind) const {
        return std::count_if(calls.begin(), calls.end(), [kind](const ServiceCall& c) { return c.kind == kind; });
    }
};

// Runs frame `number` of the gradient material, width x height, with the host's current settings.
inline HostRun run_frame(EmulatedHost& host, int32_t width, int32_t height, int32_t number = 0) {
    HostFrame edit = gradient_frame(width, height, number);
    HostFrame temp = guarded_frame(width, height);
    host.record_calls(true);
    const EmulatedHost::Outcome outcome = host.process(number, edit, temp);
    HostRun run{outcome.result, outcome.result_in_temp, {}, {}, false, host.calls()};
    host.record_calls(false);
    run.margins_intact = edit.outside_holds(CANARY) && temp.outside_holds(CANARY);
    run.picture = outcome.result_in_temp ? std::move(temp) : std::move(edit);
    run.other = outcome.result_in_temp ? std::move(edit) : std::move(temp);
    return run;
}
