// Owning handles for GLib objects.
#pragma once

#include <memory>

#include <glib-object.h>

namespace shell {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
// Takes over a reference the caller already owns and adds none; a borrowed pointer needs
// g_object_ref before it goes in.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace shell
