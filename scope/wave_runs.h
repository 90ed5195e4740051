#pragma once
// A waveform join as runs of plane bytes: draw_line from (s - 1, from) to
// (s, to) is the nearer half of the rise on sample s - 1's plane row and the
// rest on sample s's (a half step rounds toward the end point); equal
// positions paint one byte on each.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vistrace {

// Bytes of a join of this length (|to - from|) on the previous sample's row.
inline int32_t on_previous(int32_t length) { return length == 0 ? 1 : (length + 1) / 2; }
// And on the current sample's row.
inline int32_t on_current(int32_t length) { return length == 0 ? 1 : length + 1 - on_previous(length); }

// A pen as the runs store it: its plane index alone and in the four bytes
// of a 32-bit word. No 64-bit or vector value is kept, so the 32-bit build
// keeps its few general registers, and its stack needs no realigning.
struct RunPen {
    uint8_t index = 0;
    uint32_t word = 0;
    constexpr explicit RunPen(uint8_t pen = 0) : index(pen), word(pen * uint32_t{0x01010101}) {}
};

inline void store2(uint8_t* at, const RunPen& pen) { std::memcpy(at, &pen.word, 2); }
inline void store4(uint8_t* at, const RunPen& pen) { std::memcpy(at, &pen.word, 4); }
inline void store8(uint8_t* at, const RunPen& pen) {
    store4(at, pen);
    store4(at + 4, pen);
}

// Paints count (at least 1) bytes of one plane row from lowest on. One pen,
// so the order within the run does not show: two stores of the largest
// size that fits, the second ending at the run's end, cover any short run
// without a loop and without reading the plane (a read just after an
// overlapping store would wait for it).
inline void run(uint8_t* row, int32_t lowest, int32_t count, const RunPen& pen) {
    uint8_t* byte = row + lowest;
    uint8_t* const end = byte + count;
    if (count < 2) {
        *byte = pen.index;
    } else if (count < 4) {
        store2(byte, pen);
        store2(end - 2, pen);
    } else if (count < 8) {
        store4(byte, pen);
        store4(end - 4, pen);
    } else if (count < 16) {
        store8(byte, pen);
        store8(end - 8, pen);
    } else {
#if defined(__SSE2__)
        // Long runs in 16-byte stores (SSE2: both builds have it).
        const __m128i lanes = _mm_set1_epi8(static_cast<char>(pen.index));
        for (; byte + 16 < end; byte += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(byte), lanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16), lanes);
#else
        for (; byte + 8 < end; byte += 8) store8(byte, pen);
        store8(end - 8, pen);
#endif
    }
}

// Runs of up to PIECES pieces of 16 bytes are painted without a branch on
// their length (blend_pieces).
inline constexpr int32_t PIECES = 4;
inline constexpr int32_t PIECE_BYTES = 16;

// Bytes the plane keeps readable and writable after its last byte, for the
// 16 bytes a blend reads from a run's first.
inline constexpr int32_t RUN_SLACK = PIECE_BYTES;

#if defined(__SSE2__)
// Lanes 0..count-1 set, for count 0 to 16.
inline constexpr auto RUN_MASKS = [] {
    std::array<std::array<uint8_t, PIECE_BYTES>, PIECE_BYTES + 1> masks{};
    for (size_t count = 0; count < masks.size(); ++count)
        for (size_t lane = 0; lane < count; ++lane) masks[count][lane] = 0xFF;
    return masks;
}();

// The 16 bytes from at with the first count (0 to 16) painted with ink, the
// others as they were read. Fit for bytes whose last store is not still in
// flight (a read that overlaps one waits for it).
inline __m128i blended(const uint8_t* at, int32_t count, __m128i ink) {
    const __m128i inside = _mm_loadu_si128(reinterpret_cast<const __m128i*>(RUN_MASKS[static_cast<size_t>(count)].data()));
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_xor_si128(old, _mm_and_si128(_mm_xor_si128(old, ink), inside));
}
#endif

// The bytes of run: when count is at most 16 by one read-modify-write of
// the 16 bytes from lowest on, with no branch on the run's length; the row
// needs RUN_SLACK bytes after its last.
inline void blend_run(uint8_t* row, int32_t lowest, int32_t count, const RunPen& pen) {
#if defined(__SSE2__)
    if (count <= PIECE_BYTES) {
        uint8_t* const at = row + lowest;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                         blended(at, count, _mm_set1_epi8(static_cast<char>(pen.index))));
        return;
    }
#endif
    run(row, lowest, count, pen);
}

// The bytes of run, count at most Pieces * 16, whatever its length without a
// branch, where the lengths of runs would make one a guess: the first 16
// bytes blended as blend_run does, then Pieces - 1 stores of 16 bytes, each
// of the pen ending within the run or, when the run is no longer than 16,
// of the first 16 bytes again.
template <int32_t Pieces>
inline void blend_pieces(uint8_t* row, int32_t lowest, int32_t count, const RunPen& pen) {
    static_assert(Pieces >= 1 && Pieces <= PIECES);
#if defined(__SSE2__)
    uint8_t* const at = row + lowest;
    const __m128i ink = _mm_set1_epi8(static_cast<char>(pen.index));
    const __m128i first = blended(at, std::min(count, PIECE_BYTES), ink);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), first);
    if constexpr (Pieces > 1) {
        const int32_t beyond = std::max(count - PIECE_BYTES, 0);
        const __m128i longer = _mm_cmpgt_epi32(_mm_set1_epi32(beyond), _mm_setzero_si128());
        const __m128i rest = _mm_xor_si128(first, _mm_and_si128(_mm_xor_si128(first, ink), longer));
        for (int32_t piece = 1; piece < Pieces; ++piece)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + std::min(piece * PIECE_BYTES, beyond)), rest);
    }
#else
    run(row, lowest, count, pen);
#endif
}

// The bytes lowest..highest that a join paints on one plane row.
struct Span {
    int32_t lowest;
    int32_t highest;
};
// The part of the join from..to on the row of from, and on the row of to.
inline Span on_previous_row(int32_t from, int32_t to) {
    const int32_t n = on_previous(std::abs(to - from));
    return to >= from ? Span{from, from + n - 1} : Span{from - n + 1, from};
}
inline Span on_current_row(int32_t from, int32_t to) {
    const int32_t n = on_current(std::abs(to - from));
    return to >= from ? Span{to - n + 1, to} : Span{to, to + n - 1};
}
inline bool overlap(Span a, Span b) { return std::max(a.lowest, b.lowest) <= std::min(a.highest, b.highest); }

// The part of the join from..to on the row of from, by plain stores.
inline void join_previous(uint8_t* previous_row, int32_t from, int32_t to, const RunPen& pen) {
    const Span part = on_previous_row(from, to);
    run(previous_row, part.lowest, part.highest - part.lowest + 1, pen);
}

}  // namespace vistrace
