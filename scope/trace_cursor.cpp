/*
 * Gives the cursor shared by the whole module its single definition.
 */
#include "scope/trace_cursor.h"

TraceCursor trace_cursor = {};
