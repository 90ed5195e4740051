/*
 * Both host callbacks ignore the instance they are handed and open or close the one static
 * PluginInstance.
 */
#include "host/lifecycle.h"

#include "host/callbacks.h"

namespace vistrace {

namespace {

PluginInstance module;

}  // namespace

PluginInstance& module_instance() { return module; }

int32_t init_instance(PluginInstance& plugin) {
    plugin.open();
    // open() returns nothing, so a failed allocation still answers 1 here and shows later as
    // reserve() answering false.
    return 1;
}

int32_t exit_instance(PluginInstance& plugin) {
    plugin.close();
    return 1;
}

int32_t on_init(FilterInstance* /*instance*/) { return init_instance(module); }

int32_t on_exit(FilterInstance* /*instance*/) { return exit_instance(module); }

}  // namespace vistrace
