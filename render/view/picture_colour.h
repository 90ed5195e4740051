#pragma once
// The picture as the page shows it, in the stream's own colours (the monitor
// is the plug-in's; the picture is for looking). Frames handed over in
// BT.601 are read as the host reads them; coded frames of another matrix, of
// PQ or HLG or of wider primaries go to RGB as the renderer takes them into
// BT.601: HDR's reference white on SDR white, into BT.709 primaries.

#include <string>

#include "emuhost/host_frame.h"
#include "render/base/result.h"
#include "render/media/stream_traits.h"

namespace vistrace {

// True when frames read as `use` says hold the stream's own values, not the host's BT.601 ones.
bool frames_in_stream_colours(const ColourUse& use);

// Appends the RGBA bytes of `frame`, read from an input of `traits` whose
// frames are in the stream's colours, to `out`.
Status append_picture_rgba(std::string& out, const HostFrame& frame, const StreamTraits& traits);

}  // namespace vistrace
