// tarvexsrc: a live source of the camera's frames for GStreamer pipelines,
// on the acquisition engine (tarvex_grab.h). See the element's properties
// (gst-inspect-1.0 tarvexsrc) and the README for pipelines.
#pragma once

#include <gst/base/gstpushsrc.h>

G_BEGIN_DECLS

#define TARVEX_TYPE_SRC (tarvex_src_get_type())
G_DECLARE_FINAL_TYPE(TarvexSrc, tarvex_src, TARVEX, SRC, GstPushSrc)

// Registers the element with `plugin` (null: with the application itself,
// as a test does without the plugin file).
gboolean tarvex_src_register(GstPlugin* plugin);

G_END_DECLS
