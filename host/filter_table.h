#pragma once
// The filter's description as the host reads it, and the export that hands
// it over.

#include "host/host_records.h"

namespace vistrace {

// Flag word of the table; the host defines the bits (12 and 19).
inline constexpr int32_t FILTER_FLAGS = 0x00081000;

}  // namespace vistrace

extern "C" {
// The one export. Returns the same table on every call and does nothing else.
vistrace::FilterTable* GetFilterTable(void);
}
