// Files from outside the page. The engine gives the page no dropped files and
// would navigate to a dropped file's address, so drops from outside the page
// are taken here and handed to the page as an event with one-time addresses
// the bridge serves; a file opened with the app arrives the same way.

#include <chrono>

#include "gtk_app.hpp"

namespace duskfern {

void gtk_app::open_document(const std::string& path) {
    g_char_ptr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    auto file = uri ? register_drop(uri.get()) : std::nullopt;
    post_message(file ? open_message(*file) : open_failed_message(std::filesystem::path(path).filename().string()));
}

void gtk_app::connect_drop_signals() {
    g_signal_connect(m_view, "drag-motion", G_CALLBACK(&gtk_app::drag_motion), this);
    g_signal_connect(m_view, "drag-leave", G_CALLBACK(&gtk_app::drag_leave), this);
    g_signal_connect(m_view, "drag-drop", G_CALLBACK(&gtk_app::drag_drop), this);
    g_signal_connect(m_view, "drag-data-received", G_CALLBACK(&gtk_app::drag_data_received), this);
}

bool gtk_app::is_foreign_drag(GdkDragContext* context) const {
    return gtk_drag_get_source_widget(context) != GTK_WIDGET(m_view);
}

gboolean gtk_app::drag_motion(GtkWidget*, GdkDragContext* context, int, int, guint time, gpointer data) {
    if (!static_cast<gtk_app*>(data)->is_foreign_drag(context)) return FALSE;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void gtk_app::drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    if (static_cast<gtk_app*>(data)->is_foreign_drag(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean gtk_app::drag_drop(GtkWidget* widget, GdkDragContext* context, int, int, guint time, gpointer data) {
    if (!static_cast<gtk_app*>(data)->is_foreign_drag(context)) return FALSE;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

void gtk_app::drag_data_received(GtkWidget* widget, GdkDragContext* context, int x, int y, GtkSelectionData* selection,
                                 guint, guint time, gpointer data) {
    auto* self = static_cast<gtk_app*>(data);
    if (!self->is_foreign_drag(context)) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    g_strv_ptr uris(gtk_selection_data_get_uris(selection));
    std::vector<dropped_file> files;
    for (char** uri = uris.get(); uri && *uri; ++uri) {
        if (auto file = self->register_drop(*uri)) files.push_back(std::move(*file));
    }
    gtk_drag_finish(context, !files.empty(), FALSE, time);
    if (!files.empty()) self->evaluate(drop_event_script(x, y, files), [](auto) {});
}

std::optional<dropped_file> gtk_app::register_drop(const char* uri) {
    g_object_ptr<GFile> file(g_file_new_for_uri(uri));
    g_char_ptr path(g_file_get_path(file.get()));
    if (!path) return std::nullopt;
    g_object_ptr<GFileInfo> info(g_file_query_info(file.get(), "standard::type,standard::size,standard::display-name",
                                                   G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info || g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR) return std::nullopt;
    dropped_file dropped{
        g_file_info_get_display_name(info.get()), static_cast<std::uint64_t>(g_file_info_get_size(info.get())), {}};
    dropped.url = m_drops.add(path.get(), std::chrono::steady_clock::now());
    return dropped;
}

}  // namespace duskfern
