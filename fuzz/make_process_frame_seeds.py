#!/usr/bin/env python3
"""Writes the hand-made seeds of process_frame_fuzz into fuzz/corpus/process_frame/.

One seed per layout and per odd case the plug-in must survive, in the
harness's input format (see fuzz/process_frame_fuzz.cpp): a kind byte per
event (0 on_init, 1 on_exit, 2 a frame; +4 makes allocations fail), a frame
being followed by its record and pixel pattern.
"""
import pathlib
import struct

INIT, EXIT, FRAME, FAILING = 0, 1, 2, 4
INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1
ALL_NEIGHBOURS = 0x3FF

TRACKS = ["track_x", "track_y", "track_width", "track_span", "track_channels", "track_guide1", "track_guide2"]
CHECKS = ["check_vectorscope", "check_rgb", "check_vertical", "check_position", "check_round8", "check_ccir601",
          "check_no_join", "check_invert", "check_guides"]

# Sixteen pixels: ramps, nominal extremes and the 16-bit limits.
PATTERN = b"".join(
    struct.pack("<3h", y, cb, cr)
    for y, cb, cr in [(0, 0, 0), (4095, 0, 0), (2048, -2048, 2048), (4096, 2048, -2048), (-16, -1, 1),
                      (1000, 500, -500), (3000, -1500, 1500), (32767, 32767, 32767), (-32768, -32768, -32768),
                      (256, 128, -128), (3760, -900, 900), (2884, 1700, -1700), (16, 0, 2047), (4080, -2047, 0),
                      (2047, 1357, 1713), (123, -688, 2047)])


LARGE = 5  # the shape of a large frame, without neighbours


def frame(width, height, stride_extra=16, rows_extra=4, shape=0, number=100, neighbours=ALL_NEIGHBOURS, saving=0,
          kind=FRAME, **settings):
    tracks = [100, 100, 1, 0, 0, 100, 200]
    checks = [0] * 9
    for name, value in settings.items():
        if name in TRACKS:
            tracks[TRACKS.index(name)] = value
        else:
            checks[CHECKS.index(name)] = value
    record = struct.pack("<BHHBBBiHB7i9iH", kind, width % 2048, height % 2048, stride_extra, rows_extra, shape, number,
                         neighbours, saving, *tracks, *checks, len(PATTERN))
    return record + PATTERN


def event(kind):
    return bytes([kind])


SEEDS = {
    "yc-rows": event(INIT) + frame(128, 96, track_y=40, track_width=8, track_span=2),
    "yc-columns": event(INIT) + frame(128, 96, track_x=60, track_width=8, track_span=2, check_vertical=1,
                                      check_guides=1, check_ccir601=1),
    "rgb-rows": event(INIT) + frame(128, 96, track_y=40, track_width=8, track_span=2, check_rgb=1),
    "rgb-columns": event(INIT) + frame(128, 96, track_x=60, track_width=8, track_span=2, check_rgb=1,
                                       check_vertical=1, check_invert=1),
    "vector-rows": event(INIT) + frame(128, 96, track_y=10, track_width=30, track_span=1, check_vectorscope=1),
    "vector-columns": event(INIT) + frame(105, 105, track_x=0, track_width=105, check_vectorscope=1,
                                          check_vertical=1, track_guide1=4095, track_guide2=4095, check_no_join=1),
    "position-rows": event(INIT) + frame(128, 96, track_y=90, track_width=20, check_position=1, track_span=5),
    "position-columns": event(INIT) + frame(128, 96, track_x=120, track_width=20, check_position=1,
                                            check_vertical=1),
    "rgb-growth": event(INIT) + frame(900, 12, check_rgb=1, track_y=5, track_width=3)
                  + frame(100, 40, check_rgb=1) + frame(20, 600, check_rgb=1, check_vertical=1, track_x=3),
    "rgb-init-fails": event(INIT | FAILING) + frame(64, 48, check_rgb=1, track_y=3) + frame(64, 48, track_y=3),
    "rgb-growth-fails": event(INIT) + frame(900, 12, check_rgb=1, track_y=5, kind=FRAME | FAILING)
                        + frame(100, 40, check_rgb=1) + frame(900, 12, check_rgb=1, track_y=5),
    "rgb-before-init": frame(64, 48, check_rgb=1, track_y=3) + event(INIT) + event(EXIT)
                       + frame(64, 48, check_rgb=1, track_y=3),
    "exit-without-init": event(EXIT) + event(EXIT) + event(INIT) + frame(64, 48, check_rgb=1, track_y=3),
    "saving-toggle": event(INIT) + frame(64, 48, saving=1, track_span=5) + frame(64, 48, track_span=5)
                     + frame(64, 48, saving=1, check_position=1),
    "odd-geometry": event(INIT) + frame(64, 48, shape=1) + frame(64, 48, shape=2) + frame(64, 48, shape=3)
                    + frame(64, 48, shape=4, check_rgb=1),
    "settings-out-of-range": event(INIT)
                             + frame(64, 48, track_x=INT32_MAX, track_y=INT32_MIN, track_width=INT32_MIN,
                                     track_span=-1, track_channels=-1, track_guide1=INT32_MIN,
                                     track_guide2=INT32_MAX, check_guides=1, check_invert=2, check_no_join=-1)
                             + frame(64, 48, check_vectorscope=1, check_vertical=1, track_x=-5,
                                     track_width=INT32_MAX, track_span=INT32_MAX, track_guide1=-1,
                                     track_guide2=INT32_MIN),
    "frame-number-limits": event(INIT) + frame(32, 24, number=INT32_MAX, track_span=5)
                           + frame(32, 24, number=INT32_MIN, track_span=5, check_vectorscope=1),
    "tiny-frames": event(INIT) + frame(1, 1, check_rgb=1, check_guides=1)
                   + frame(2, 1, check_vertical=1, check_ccir601=1, check_guides=1)
                   + frame(1, 2, check_vectorscope=1) + frame(11, 9, check_guides=1, track_span=1),
    "vector-square-past-the-canvas": event(INIT) + frame(1022, 1022, shape=LARGE, check_vectorscope=1,
                                                         track_y=500, track_guide1=-9, track_guide2=4095),
    "rgb-large-frame": event(INIT) + frame(1500, 1000, shape=LARGE, check_rgb=1, check_vertical=1,
                                           track_x=1400, track_width=3),
    "rgb-one-past-the-buffer": event(INIT) + frame(857, 576, shape=LARGE, check_rgb=1, track_y=575)
                               + frame(856, 577, shape=LARGE, check_rgb=1, check_vertical=1, track_x=855),
    "missing-neighbours": event(INIT) + frame(64, 48, track_span=5, neighbours=0b1010101010, check_rgb=1)
                          + frame(64, 48, track_span=5, neighbours=0, check_vectorscope=1),
}


def main():
    directory = pathlib.Path(__file__).resolve().parent / "corpus" / "process_frame"
    directory.mkdir(parents=True, exist_ok=True)
    for name, data in SEEDS.items():
        (directory / f"seed-{name}").write_bytes(data)


if __name__ == "__main__":
    main()
