/*
 * Builds plug-in callbacks that share one frame's lines among several instances. The three
 * callbacks hold the same SplitInstances through a shared pointer, so the instances live as long
 * as any copy of the callbacks. Start and exit reach every instance, while a frame uses only as
 * many from the front as its line count repays.
 */
#include "render/session/split_plugin.h"

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "emuhost/own_instance.h"
#include "host/callbacks.h"
#include "render/base/run_parts.h"
#include "scope/scope_settings.h"
#include "scope/split_frame.h"

namespace vistrace {

namespace {

// Each instance beyond the first resolves a plane of its own over the whole monitor: it pays from
// about this many lines an instance.
constexpr int32_t LINES_PER_INSTANCE = 200;

// The second list repeats the first as plain pointers in the same order, the form
// process_frame_split takes. The instances sit on the heap, so the pointers hold while the lists
// grow.
struct SplitInstances {
    std::vector<std::unique_ptr<PluginInstance>> owned;
    std::vector<PluginInstance*> plugins;
};

}  // namespace

PluginCalls split_plugin(int32_t instances) {
    // Zero and negative counts end here too, so the list below has at least two instances and the
    // clamp's upper bound is never under its lower one.
    if (instances <= 1) return own_instance();
    auto split = std::make_shared<SplitInstances>();
    for (int32_t i = 0; i < instances; ++i) split->plugins.push_back(split->owned.emplace_back(std::make_unique<PluginInstance>()).get());
    return PluginCalls{
        [split](FilterInstance*) {
            // All are initialised, since a later frame with more lines may need those an earlier
            // one left idle.
            for (PluginInstance* plugin : split->plugins) init_instance(*plugin);
            return 1;
        },
        [split](FilterInstance*) {
            for (PluginInstance* plugin : split->plugins) exit_instance(*plugin);
            return 1;
        },
        [split](FilterInstance* instance, FrameRequest* request) {
            const ScopeSettings settings = decode_scope_settings(instance->track_values, instance->check_values,
                                                                 std::max(request->width, 1), std::max(request->height, 1));
            // With four instances, 150 lines give 0, raised to 1; 500 lines give 2; 2000 lines
            // give 10, cut to 4.
            const auto used = static_cast<size_t>(
                std::clamp<int32_t>(settings.line_count / LINES_PER_INSTANCE, 1, static_cast<int32_t>(split->plugins.size())));
            return process_frame_split(std::span<PluginInstance* const>(split->plugins).first(used),
                                       run_parts<std::function<void(int32_t)>>, instance, request);
        },
    };
}

}  // namespace vistrace
