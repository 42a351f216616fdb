// SPDX-License-Identifier: MIT
// Saves a sheet file and watches a window until the new sheet is on screen: how many pictures of
// the old sheet it still showed after the save, and how long that took. The window is told apart
// by one strip of it, lit (text there) on one sheet and dark on the other; a second strip, lit on
// both, tells one picture from the next while the sheet scrolls.
// usage: save_and_watch WINDOW_ID SHEET NEW_CONTENT in-place|rename until-dark|until-lit
// Prints "old_pictures=N ms=T"; exits 0 once the new sheet shows, 1 if it does not within 3 s,
// 2 if the window does not show the old sheet to begin with.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr int STRIP_WIDTH = 32;
constexpr double TEXT_STRIP_AT = 0.02;   // the rows' labels, on both sheets
constexpr double SHEET_STRIP_AT = 0.70;  // what tells the sheets apart
constexpr unsigned LIT_GREEN = 0x40;
constexpr double GIVE_UP_S = 3.0;

struct Sample {
    uint64_t hash;
    long lit;  // lit pixels in the strip that tells the sheets apart
};

using Clock = std::chrono::steady_clock;

class WindowStrips {
public:
    WindowStrips(Display* display, ::Window id) : display_(display), id_(id)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, id_, &attributes);
        width_ = attributes.width;
        height_ = attributes.height;
    }

    Sample sample() const
    {
        Sample s{1469598103934665603ull, 0};
        strip(static_cast<int>(width_ * TEXT_STRIP_AT), s, false);
        strip(static_cast<int>(width_ * SHEET_STRIP_AT), s, true);
        return s;
    }

private:
    void strip(int x, Sample& s, bool count_lit) const
    {
        XImage* image = XGetImage(display_, id_, x, 0, STRIP_WIDTH, height_, AllPlanes, ZPixmap);
        if (!image) return;
        for (int y = 0; y < height_; ++y) {
            for (int i = 0; i < STRIP_WIDTH; ++i) {
                const unsigned long pixel = XGetPixel(image, i, y);
                s.hash = (s.hash ^ pixel) * 1099511628211ull;
                if (count_lit && ((pixel >> 8) & 0xFF) >= LIT_GREEN) ++s.lit;
            }
        }
        XDestroyImage(image);
    }

    Display* display_;
    ::Window id_;
    int width_ = 0, height_ = 0;
};

bool save(const std::string& path, const std::string& text, bool by_rename)
{
    const std::string target = by_rename ? path + ".saving" : path;
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (close(fd) != 0 || !written) return false;
    return !by_rename || rename(target.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: save_and_watch WINDOW_ID SHEET NEW_CONTENT in-place|rename "
                     "until-dark|until-lit\n");
        return 2;
    }
    std::ifstream content_file(argv[3], std::ios::binary);
    std::stringstream content;
    content << content_file.rdbuf();
    const bool by_rename = std::strcmp(argv[4], "rename") == 0;
    const bool until_dark = std::strcmp(argv[5], "until-dark") == 0;

    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr),
                                                                 XCloseDisplay);
    Display* display = connection.get();
    if (!display) {
        std::fprintf(stderr, "save_and_watch: cannot open the display\n");
        return 2;
    }
    const WindowStrips window(display, static_cast<::Window>(std::strtoul(argv[1], nullptr, 0)));
    auto is_new = [until_dark](const Sample& s) { return until_dark ? s.lit == 0 : s.lit > 0; };
    if (is_new(window.sample())) {
        std::fprintf(stderr, "save_and_watch: the window does not show the old sheet\n");
        return 2;
    }

    if (!save(argv[2], content.str(), by_rename)) {
        std::perror("save_and_watch: cannot save the sheet");
        return 2;
    }
    const Clock::time_point saved = Clock::now();
    int old_pictures = 0;
    uint64_t last_hash = 0;
    for (;;) {
        const Sample s = window.sample();
        const double elapsed_s = std::chrono::duration<double>(Clock::now() - saved).count();
        if (is_new(s)) {
            std::printf("old_pictures=%d ms=%.1f\n", old_pictures, elapsed_s * 1000);
            return 0;
        }
        if (old_pictures == 0 || s.hash != last_hash) ++old_pictures;
        last_hash = s.hash;
        if (elapsed_s > GIVE_UP_S) {
            std::printf("old_pictures=%d ms=never\n", old_pictures);
            return 1;
        }
    }
}
