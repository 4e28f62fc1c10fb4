#pragma once

// Owning handles for GLib/GObject values, so nothing leaks on early returns.

#include <glib-object.h>

#include <memory>

namespace duskfern {

struct g_error_deleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using g_error_ptr = std::unique_ptr<GError, g_error_deleter>;

struct g_free_deleter {
    void operator()(void* p) const { g_free(p); }
};
using g_char_ptr = std::unique_ptr<char, g_free_deleter>;

struct g_object_deleter {
    void operator()(void* p) const { g_object_unref(p); }
};
template <typename T>
using g_object_ptr = std::unique_ptr<T, g_object_deleter>;

struct g_strv_deleter {
    void operator()(char** v) const { g_strfreev(v); }
};
using g_strv_ptr = std::unique_ptr<char*, g_strv_deleter>;

}  // namespace duskfern
