/*
 * Runs a plug-in's init, exit and process callbacks and answers the services it calls in return.
 * The constructor points the instance record at this object's own settings and service table;
 * process then fills a new request and passes both to the callback. Services are static functions,
 * so they find their host through the record around the pointer they are given or, for row
 * conversion, through a thread-local pointer set while process runs. With recording on, calls are
 * logged in order of arrival.
 */
#include "emuhost/emulated_host.h"

#include <cstddef>
#include <utility>

#include "emuhost/rgb_conversion.h"

namespace vistrace {

namespace {

// The conversion service gets no record to find its host by; the host whose
// call is running on this thread is the one asked.
thread_local EmulatedHost* running_host = nullptr;

int64_t address(const void* pointer) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer)); }

}  // namespace

EmulatedHost::EmulatedHost(FilterTable* table, PluginCalls plugin) : table_(table), plugin_(std::move(plugin)) {
    if (!plugin_.init) plugin_.init = table->init;
    if (!plugin_.exit) plugin_.exit = table->exit;
    if (!plugin_.process) plugin_.process = table->process;
    // Settings are copied, so changing one later leaves the table's defaults as they were.
    for (int32_t i = 0; i < TRACK_COUNT; ++i) track_values_[static_cast<size_t>(i)] = table->track_defaults[i];
    for (int32_t i = 0; i < CHECK_COUNT; ++i) check_values_[static_cast<size_t>(i)] = table->check_defaults[i];
    services_.query_saving = &EmulatedHost::query_saving;
    services_.set_cache_size = &EmulatedHost::set_cache_size;
    services_.get_cached_frame = &EmulatedHost::get_cached_frame;
    services_.convert_row_to_rgb = &EmulatedHost::convert_row_to_rgb;
    // The table is copied before the pointers are redirected, since the copy would overwrite them.
    // They lead into this object, which must therefore outlive the plug-in's use of the instance.
    instance_.instance = *table;
    instance_.instance.track_values = track_values_.data();
    instance_.instance.check_values = check_values_.data();
    instance_.instance.services = &services_;
    instance_.host = this;
    request_.host = this;
}

EmulatedHost::~EmulatedHost() = default;

int32_t EmulatedHost::init() { return plugin_.init(&instance_.instance); }
int32_t EmulatedHost::exit() { return plugin_.exit(&instance_.instance); }

EmulatedHost::Outcome EmulatedHost::process(int32_t number, HostFrame& edit, HostFrame& temp) {
    FrameRequest& request = request_.request;
    // Starting from an empty request keeps the last call's changes, such as exchanged image
    // pointers, from carrying over.
    request = FrameRequest{};
    request.edit_image = edit.data();
    request.temp_image = temp.data();
    request.width = edit.width();
    request.height = edit.height();
    request.stride = edit.stride();
    request.max_height = edit.max_height();
    request.frame = number;
    request.edit_handle = this;
    running_host = this;
    const int32_t result = plugin_.process(&instance_.instance, &request);
    running_host = nullptr;
    return Outcome{result, request.edit_image == temp.data()};
}

EmulatedHost& EmulatedHost::owner(FilterInstance* instance) {
    // The instance is the first member of its record.
    return *reinterpret_cast<InstanceRecord*>(instance)->host;
}

void EmulatedHost::record(ServiceCall::Kind kind, std::array<int64_t, 5> arguments) {
    if (recording_) calls_.push_back(ServiceCall{kind, arguments});
}

int32_t EmulatedHost::query_saving(FrameRequest* request) {
    EmulatedHost& host = *reinterpret_cast<RequestRecord*>(request)->host;
    host.record(ServiceCall::QuerySaving, {address(request), 0, 0, 0, 0});
    return host.saving_ ? 1 : 0;
}

int32_t EmulatedHost::set_cache_size(FilterInstance* instance, int32_t width, int32_t height, int32_t frames,
                                     int32_t flags) {
    EmulatedHost& host = owner(instance);
    host.record(ServiceCall::SetCacheSize, {address(instance), width, height, frames, flags});
    return 1;
}

YcPixel* EmulatedHost::get_cached_frame(FilterInstance* instance, void* edit_handle, int32_t frame) {
    EmulatedHost& host = owner(instance);
    host.record(ServiceCall::GetCachedFrame, {address(instance), address(edit_handle), frame, 0, 0});
    // The call is already logged here, so requests answered with null are recorded too.
    if (!host.frame_source_) return nullptr;
    const HostFrame* found = host.frame_source_(frame);
    const FrameRequest& request = host.request_.request;
    // A bare pointer carries no geometry, so the frame must match the current request, stride
    // included: at equal width, row 1 may start at pixel 640 in one buffer and 656 in another.
    if (found == nullptr || found->width() != request.width || found->height() != request.height ||
        found->stride() != request.stride) {
        return nullptr;
    }
    // The host's interface hands out writable pointers; the plug-in only reads them.
    return const_cast<YcPixel*>(found->data());
}

int32_t EmulatedHost::convert_row_to_rgb(RgbPixel* destination, const YcPixel* source, int32_t count) {
    // Null outside process, for instance during init: the row is still converted, but the call is
    // not logged.
    if (running_host != nullptr) {
        running_host->record(ServiceCall::ConvertRowToRgb, {address(destination), address(source), count, 0, 0});
    }
    convert_yc_row_to_rgb(destination, source, count);
    return 1;
}

}  // namespace vistrace
