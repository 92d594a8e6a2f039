// The plugin file (libgsttarvex.so): one element, tarvexsrc.
#include "tarvexsrc.h"

#ifndef TARVEX_GST_VERSION
#define TARVEX_GST_VERSION "0.0.0"
#endif

// Called by GStreamer when the plugin loads; a FALSE from registering tarvexsrc makes loading the
// whole plugin fail.
static gboolean plugin_init(GstPlugin* plugin) {
    return tarvex_src_register(plugin);
}

#define PACKAGE "tarvex"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, tarvex, "Tarvex USB industrial cameras", plugin_init,
                  TARVEX_GST_VERSION, "Proprietary", "tarvex", "Unknown package origin")
