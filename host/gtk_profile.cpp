// Where the window keeps its files, and the two small ones it keeps in the
// user's profile: the answer about notifications and the page's background.

#include <fstream>

#include "gtk_app.hpp"

namespace duskfern {

namespace fs = std::filesystem;

fs::path profile_data_dir(const app_metadata& meta) { return fs::path(g_get_user_data_dir()) / meta.executable; }
fs::path profile_cache_dir(const app_metadata& meta) { return fs::path(g_get_user_cache_dir()) / meta.executable; }

fs::path user_download_dir() {
    const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return dir ? fs::path(dir) : fs::path(g_get_home_dir()) / "Downloads";
}

std::optional<bool> notification_choice::load() const {
    std::ifstream in(m_file);
    std::string word;
    if (!(in >> word)) return std::nullopt;
    if (word == "granted") return true;
    if (word == "denied") return false;
    return std::nullopt;
}

void notification_choice::save(bool granted) const {
    std::error_code ec;
    fs::create_directories(m_file.parent_path(), ec);
    std::ofstream(m_file, std::ios::trunc) << (granted ? "granted" : "denied") << '\n';
}

GdkRGBA window_background::load() const {
    std::ifstream in(m_file);
    std::string text;
    std::getline(in, text);
    GdkRGBA colour;
    // Until a page has run: the default theme's background.
    if (text.empty() || !gdk_rgba_parse(&colour, text.c_str()) || colour.alpha < 1.0)
        gdk_rgba_parse(&colour, "#f5f7fb");
    return colour;
}

void window_background::save(const std::string& css_colour) const {
    GdkRGBA colour;
    if (!gdk_rgba_parse(&colour, css_colour.c_str()) || colour.alpha < 1.0) return;
    g_char_ptr text(gdk_rgba_to_string(&colour));
    std::error_code ec;
    fs::create_directories(m_file.parent_path(), ec);
    std::ofstream(m_file, std::ios::trunc) << text.get() << '\n';
}

}  // namespace duskfern
