#pragma once
// A small stand-in for the host video editor: it owns the settings and the
// frames, fills the records the plug-in reads, answers the four services and
// runs the plug-in's lifecycle. The plug-in is reached through its filter
// table, so the same host drives the linked core and the loaded DLL; a host
// of the linked core may instead hold a plug-in instance of its own
// (emuhost/own_instance.h).

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "emuhost/host_frame.h"
#include "host/filter_settings.h"
#include "host/host_records.h"

namespace vistrace {

// One service call as the plug-in made it, for tests of the protocol.
// The plug-in's callbacks as a host runs them; any left empty are the
// filter table's, which work on the module's one instance.
struct PluginCalls {
    std::function<int32_t(FilterInstance*)> init;
    std::function<int32_t(FilterInstance*)> exit;
    std::function<int32_t(FilterInstance*, FrameRequest*)> process;
};

struct ServiceCall {
    enum Kind { QuerySaving, SetCacheSize, GetCachedFrame, ConvertRowToRgb } kind;
    std::array<int64_t, 5> arguments;  // integer arguments in order; pointers as addresses
};

class EmulatedHost {
public:
    // Gives frame `number` of the material, or null where the host has none.
    // A frame of another geometry than the current one is answered as none.
    using FrameSource = std::function<const HostFrame*(int32_t number)>;

    explicit EmulatedHost(FilterTable* table, PluginCalls plugin = {});
    ~EmulatedHost();
    EmulatedHost(const EmulatedHost&) = delete;
    EmulatedHost& operator=(const EmulatedHost&) = delete;

    FilterTable& table() { return *table_; }
    // Settings start at the table's defaults.
    void set_track(int32_t index, int32_t value) { track_values_[static_cast<size_t>(index)] = value; }
    void set_check(int32_t index, int32_t value) { check_values_[static_cast<size_t>(index)] = value; }
    int32_t track(int32_t index) const { return track_values_[static_cast<size_t>(index)]; }
    int32_t check(int32_t index) const { return check_values_[static_cast<size_t>(index)]; }

    void set_saving(bool saving) { saving_ = saving; }
    // Where the neighbour frames of the window come from; by default none.
    void set_frame_source(FrameSource source) { frame_source_ = std::move(source); }
    // Record every service call from now on.
    void record_calls(bool on) { recording_ = on; calls_.clear(); }
    const std::vector<ServiceCall>& calls() const { return calls_; }

    int32_t init();
    int32_t exit();

    // Runs the processing callback on frame `number`. `edit` is the frame as it
    // reaches the filter and `temp` the spare buffer of the same geometry; on
    // return the request says which buffer holds the result (`result_in_temp`).
    struct Outcome {
        int32_t result;
        bool result_in_temp;  // the plug-in exchanged the two image pointers
    };
    Outcome process(int32_t number, HostFrame& edit, HostFrame& temp);

    // The request of the last call, as the plug-in left it.
    const FrameRequest& last_request() const { return request_.request; }

private:
    // Records handed to the plug-in carry a way back to their host.
    struct InstanceRecord {
        FilterInstance instance;
        EmulatedHost* host;
    };
    struct RequestRecord {
        FrameRequest request;
        EmulatedHost* host;
    };

    static EmulatedHost& owner(FilterInstance* instance);
    static int32_t query_saving(FrameRequest* request);
    static int32_t set_cache_size(FilterInstance* instance, int32_t width, int32_t height, int32_t frames,
                                  int32_t flags);
    static YcPixel* get_cached_frame(FilterInstance* instance, void* edit_handle, int32_t frame);
    static int32_t convert_row_to_rgb(RgbPixel* destination, const YcPixel* source, int32_t count);
    void record(ServiceCall::Kind kind, std::array<int64_t, 5> arguments);

    FilterTable* table_;
    PluginCalls plugin_;
    std::array<int32_t, TRACK_COUNT> track_values_{};
    std::array<int32_t, CHECK_COUNT> check_values_{};
    HostServices services_{};
    InstanceRecord instance_{};
    RequestRecord request_{};
    FrameSource frame_source_;
    bool saving_ = false;
    bool recording_ = false;
    std::vector<ServiceCall> calls_;
};

}  // namespace vistrace
