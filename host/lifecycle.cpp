#include "host/lifecycle.h"

#include "host/callbacks.h"

namespace vistrace {

namespace {

Scratch scratch;

}  // namespace

Scratch& module_scratch() { return scratch; }

int32_t on_init(FilterInstance* /*instance*/) {
    scratch.open();
    return 1;
}

int32_t on_exit(FilterInstance* /*instance*/) {
    scratch.close();
    return 1;
}

}  // namespace vistrace
