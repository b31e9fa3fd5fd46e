// The plug-in module's own object: its load hook runs when the loader maps
// the .aex, before the host calls anything.
#include "host/entry.h"

namespace {
const bool g_loaded = (zub::OnModuleLoad(), true);
}  // namespace
