#pragma once
// 8-bit planar 4:4:4 video (ffmpeg's yuv444p, limited range) in the host's
// 12-bit YC format, with the renderer's level mapping:
//   Y12 = (Y - 16) * 4096 / 219,  C12 = (C - 128) * 4096 / 224, rounded to nearest.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "emuhost/host_frame.h"

using namespace vistrace;

// Bytes of one width x height frame: the Y, Cb and Cr planes in turn.
size_t yuv444_frame_bytes(int32_t width, int32_t height);

// Converts one frame's planes into the picture of `frame` (its width and height).
void yuv444_to_host(const uint8_t* planes, HostFrame& frame);

// Reads the next frame of a raw yuv444p stream into `frame`, using `planes`
// as scratch; false at the end of the stream.
bool read_yuv444_frame(std::FILE* file, std::vector<uint8_t>& planes, HostFrame& frame);

// Up to `count` frames of a raw yuv444p file, each with the host's margins;
// empty when the file cannot be read.
std::vector<HostFrame> load_yuv444_frames(const std::string& path, int32_t width, int32_t height, int32_t count);
