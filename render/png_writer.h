#pragma once
// Writes a host frame as an 8-bit RGB PNG, converted by the emulated host's
// BT.601 conversion. The file appears under its name only when complete: it
// is written as <path>.part and renamed.

#include <string>

#include "emuhost/host_frame.h"
#include "render/result.h"

using namespace vistrace;

Status write_png_file(const std::string& path, const HostFrame& frame);
