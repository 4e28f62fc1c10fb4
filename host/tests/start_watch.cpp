// Starts a program and watches the X screen until a region shows what a
// reference image shows, then reads the memory of the program's process tree.
// The same method times any program (the app, a browser window), so figures
// taken with it compare like with like.
//
// usage: start_watch [options] -- program [args…]
//   --window X,Y,W,H   the region where the program's window appears (first frame, its colour)
//   --match X,Y,W,H    the region that must match the reference
//   --reference FILE   PNG of the match region as the finished page shows it
//   --save FILE        instead of matching: wait until the match region is still, save it as PNG
//   --shot FILE        save the window region as PNG when done (to look at)
//   --settle MS        wait this long after the match before reading memory (default 3000)
//   --timeout MS       give up after this long (default 20000)
//
// Prints key=value lines: first_frame_ms (the window region first changes),
// first_colour (the colour most of that first frame has), match_ms, colours
// (the window's main colour at each change until the match, to see a flash), then
// rss_kb, pss_kb, private_kb and processes summed over the process tree.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

struct rect {
    int x = 0, y = 0, w = 0, h = 0;
};

std::optional<rect> parse_rect(const char* text) {
    rect r;
    if (std::sscanf(text, "%d,%d,%d,%d", &r.x, &r.y, &r.w, &r.h) != 4 || r.w <= 0 || r.h <= 0) return std::nullopt;
    return r;
}

/// Pixels of a region as 0xRRGGBB, row by row.
struct picture {
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;

    bool operator==(const picture&) const = default;
};

/// Reads regions of the root window through shared memory, which is fast
/// enough to poll every few milliseconds.
class screen_reader {
public:
    explicit screen_reader(Display* display, rect area) : m_display(display), m_area(area) {
        const int screen = DefaultScreen(display);
        m_image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                  nullptr, &m_shm, area.w, area.h);
        m_shm.shmid = shmget(IPC_PRIVATE, m_image->bytes_per_line * m_image->height, IPC_CREAT | 0600);
        m_shm.shmaddr = m_image->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        XShmAttach(display, &m_shm);
        XSync(display, False);
        shmctl(m_shm.shmid, IPC_RMID, nullptr);  // freed once both sides detach
    }
    ~screen_reader() {
        XShmDetach(m_display, &m_shm);
        XDestroyImage(m_image);
        shmdt(m_shm.shmaddr);
    }
    screen_reader(const screen_reader&) = delete;
    screen_reader& operator=(const screen_reader&) = delete;

    picture read() {
        XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, m_area.x, m_area.y, AllPlanes);
        picture p{m_area.w, m_area.h, std::vector<std::uint32_t>(static_cast<std::size_t>(m_area.w) * m_area.h)};
        auto* out = p.px.data();
        const bool packed = m_image->bits_per_pixel == 32 && m_image->red_mask == 0xff0000 &&
                            m_image->green_mask == 0xff00 && m_image->blue_mask == 0xff;
        for (int y = 0; y < m_area.h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(m_image->data + y * m_image->bytes_per_line);
            for (int x = 0; x < m_area.w; ++x)
                *out++ = packed ? row[x] & 0xffffff : static_cast<std::uint32_t>(XGetPixel(m_image, x, y));
        }
        return p;
    }

private:
    Display* m_display;
    rect m_area;
    XShmSegmentInfo m_shm{};
    XImage* m_image = nullptr;
};

/// The part of one picture that lies in a sub-region (coordinates relative to the picture).
picture crop(const picture& p, rect r) {
    picture out{r.w, r.h, {}};
    out.px.reserve(static_cast<std::size_t>(r.w) * r.h);
    for (int y = r.y; y < r.y + r.h; ++y) {
        const auto* row = p.px.data() + static_cast<std::size_t>(y) * p.w + r.x;
        out.px.insert(out.px.end(), row, row + r.w);
    }
    return out;
}

/// Share of pixels that differ visibly; antialiasing noise below the threshold is ignored.
double differing_share(const picture& a, const picture& b) {
    if (a.w != b.w || a.h != b.h) return 1.0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.px.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(int((a.px[i] >> shift) & 0xff) - int((b.px[i] >> shift) & 0xff)) > 24) {
                ++differing;
                break;
            }
        }
    }
    return double(differing) / double(a.px.size());
}

/// Share of pixels that are not of the picture's most common colour: text and marks drawn.
double drawn_share(const picture& p) {
    std::map<std::uint32_t, std::size_t> counts;
    for (std::uint32_t colour : p.px) ++counts[colour];
    std::size_t most = 0;
    for (auto [colour, n] : counts) most = std::max(most, n);
    return 1.0 - double(most) / double(p.px.size());
}

/// The colour most pixels of a picture have, as #rrggbb (from every step-th pixel).
std::string dominant_colour(const picture& p, std::size_t step = 1) {
    std::map<unsigned, std::size_t> counts;
    for (std::size_t i = 0; i < p.px.size(); i += step) ++counts[p.px[i]];
    unsigned best = 0;
    std::size_t most = 0;
    for (auto [colour, n] : counts)
        if (n > most) most = n, best = colour;
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", best);
    return text;
}

bool save_png(const picture& p, const std::string& file) {
    std::vector<unsigned char> rgb;
    rgb.reserve(p.px.size() * 3);
    for (std::uint32_t colour : p.px)
        rgb.insert(rgb.end(), {static_cast<unsigned char>(colour >> 16), static_cast<unsigned char>(colour >> 8),
                               static_cast<unsigned char>(colour)});
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, p.w, p.h, p.w * 3, nullptr, nullptr);
    const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved;
}

std::optional<picture> load_png(const std::string& file) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    if (!pixbuf) return std::nullopt;
    picture p{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) {
            const guchar* px = data + y * stride + x * channels;
            p.px.push_back((std::uint32_t(px[0]) << 16) | (std::uint32_t(px[1]) << 8) | px[2]);
        }
    }
    g_object_unref(pixbuf);
    return p;
}

// ---- The process tree and its memory ------------------------------------------

std::map<int, int> parent_of_every_process() {
    std::map<int, int> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        int ppid;
        if (rest >> state >> ppid) parents[std::stoi(name)] = ppid;
    }
    return parents;
}

std::set<int> process_tree(int root) {
    const auto parents = parent_of_every_process();
    std::set<int> tree{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (auto [pid, ppid] : parents)
            if (tree.contains(ppid) && tree.insert(pid).second) grew = true;
    }
    return tree;
}

struct memory {
    long rss = 0, pss = 0, private_kb = 0;
};

/// Sums smaps_rollup over the tree: Rss, Pss, and Private_Clean + Private_Dirty.
memory tree_memory(const std::set<int>& tree) {
    memory sum;
    for (int pid : tree) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string key;
        std::getline(rollup, key);  // the address-range header
        long value;
        std::string unit;
        while (rollup >> key >> value >> unit) {
            if (key == "Rss:") sum.rss += value;
            if (key == "Pss:") sum.pss += value;
            if (key == "Private_Clean:" || key == "Private_Dirty:") sum.private_kb += value;
        }
    }
    return sum;
}

void end_tree(int root) {
    // Every process of the tree, not only the group: engines start helpers in sessions of their own.
    auto tree = process_tree(root);
    for (int pid : tree) kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(root, nullptr, WNOHANG) == root) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    for (int pid : tree) kill(pid, SIGKILL);
    waitpid(root, nullptr, WNOHANG);
}

void report(const char* key, const std::string& value) {
    std::printf("%s=%s\n", key, value.c_str());
    std::fflush(stdout);
}

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

std::string ms_text(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<rect> window, match;
    std::string reference_file, save_file, shot_file;
    long settle_ms = 3000, timeout_ms = 20000;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
        if (i + 1 >= argc) return 2;
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--window")
            window = parse_rect(value);
        else if (flag == "--match")
            match = parse_rect(value);
        else if (flag == "--reference")
            reference_file = value;
        else if (flag == "--save")
            save_file = value;
        else if (flag == "--shot")
            shot_file = value;
        else if (flag == "--settle")
            settle_ms = std::atol(value);
        else if (flag == "--timeout")
            timeout_ms = std::atol(value);
        else
            return 2;
    }
    if (i + 1 >= argc || !window || !match || (reference_file.empty() == save_file.empty())) {
        std::fputs("usage: start_watch --window X,Y,W,H --match X,Y,W,H (--reference F | --save F) -- program…\n",
                   stderr);
        return 2;
    }
    const rect in_window{match->x - window->x, match->y - window->y, match->w, match->h};
    if (in_window.x < 0 || in_window.y < 0 || in_window.x + in_window.w > window->w ||
        in_window.y + in_window.h > window->h) {
        std::fputs("the match region must lie inside the window region\n", stderr);
        return 2;
    }
    std::optional<picture> reference;
    if (!reference_file.empty() && !(reference = load_png(reference_file))) {
        std::fprintf(stderr, "cannot read the reference %s\n", reference_file.c_str());
        return 2;
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display || !XShmQueryExtension(display)) {
        std::fputs("no X display with shared memory images\n", stderr);
        return 2;
    }
    screen_reader screen(display, *window);
    const picture before = screen.read();

    const auto t0 = clock_type::now();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[i + 1], argv + i + 1);
        std::perror("exec");
        _exit(127);
    }

    std::optional<double> first_frame_ms, match_ms;
    picture now = before, last_change = before;
    double last_change_ms = 0;
    std::string first_colour;
    // Each colour the window showed on its way to the finished page, in order: a white one is a flash.
    std::vector<std::string> colours;
    while (ms_since(t0) < double(timeout_ms)) {
        now = screen.read();
        const double t = ms_since(t0);
        if (!first_frame_ms && now != before) {
            first_frame_ms = t;
            first_colour = dominant_colour(now);
        }
        if (first_frame_ms && !match_ms) {
            const std::string colour = dominant_colour(now, 97);
            if (colours.empty() || colours.back() != colour) colours.push_back(colour);
        }
        if (reference) {
            if (first_frame_ms && differing_share(crop(now, in_window), *reference) <= 0.002) {
                match_ms = t;
                break;
            }
        } else if (first_frame_ms) {
            // Still for settle_ms with something drawn in it: the page is finished.
            if (crop(now, in_window) != crop(last_change, in_window) || drawn_share(crop(now, in_window)) < 0.02) {
                last_change = now;
                last_change_ms = t;
            } else if (t - last_change_ms >= double(settle_ms)) {
                match_ms = last_change_ms;
                break;
            }
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            report("exited", "1");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }

    report("first_frame_ms", first_frame_ms ? ms_text(*first_frame_ms) : "none");
    report("first_colour", first_colour);
    report("match_ms", match_ms ? ms_text(*match_ms) : "timeout");
    std::string sequence;
    for (const auto& colour : colours) sequence += (sequence.empty() ? "" : ">") + colour;
    report("colours", sequence);
    if (!save_file.empty() && match_ms) save_png(crop(now, in_window), save_file);
    if (!match_ms && !shot_file.empty()) save_png(now, shot_file);

    if (match_ms && reference) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
        const auto tree = process_tree(child);
        const memory m = tree_memory(tree);
        report("rss_kb", std::to_string(m.rss));
        report("pss_kb", std::to_string(m.pss));
        report("private_kb", std::to_string(m.private_kb));
        report("processes", std::to_string(tree.size()));
        if (!shot_file.empty()) save_png(screen.read(), shot_file);
    }
    end_tree(child);
    return match_ms ? 0 : 1;
}
