// SPDX-License-Identifier: MIT
// Key to picture, measured from outside as a user sees it: presses a key through XTest, then
// reads the window back through MIT-SHM as fast as the X server gives it, until any pixel
// differs from the picture before the press. Prints one line per press and the median.
//   pixel_latency WINDOW_ID [PRESSES] [KEYSYM]      (default 40 presses of KP_Down, keypad 2)
// Between presses it waits a random part of a second, so the presses fall at random phases of
// the program's frame, and until the picture has stood still for a while (the motion coasts).
//   pixel_latency --first-picture PROGRAM [ARGS...]
// Start-up instead: starts PROGRAM and reads the whole screen back until the sheet's green
// shows anywhere; prints the milliseconds from the start, then ends PROGRAM (SIGTERM).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace {

constexpr double FRAME_MS = 1000.0 * 900 * 449 / 28'322'000;  // the VGA's 70.087 Hz frame
constexpr double GIVE_UP_MS = 1000;
constexpr double STILL_MS = 300;  // the picture has stopped moving after a release

double now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void sleep_ms(double ms)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>((ms - static_cast<double>(ts.tv_sec) * 1000.0) * 1e6);
    nanosleep(&ts, nullptr);
}

struct Capture {
    Display* display;
    Window window;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    size_t bytes = 0;

    bool open(int w, int h)
    {
        const int screen = DefaultScreen(display);
        image = XShmCreateImage(display, DefaultVisual(display, screen),
                                DefaultDepth(display, screen), ZPixmap, nullptr, &shm, w, h);
        if (!image) return false;
        bytes = static_cast<size_t>(image->bytes_per_line) * h;
        shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shm.shmid < 0) return false;
        shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        if (!XShmAttach(display, &shm)) return false;
        XSync(display, False);
        shmctl(shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        return true;
    }
    void close()
    {
        if (!image) return;
        XShmDetach(display, &shm);
        shmdt(shm.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        image = nullptr;
    }
    bool grab() { return XShmGetImage(display, window, image, 0, 0, AllPlanes); }
};

// Whether any pixel of a 24-bit ZPixmap shows the sheet's green (the DAC's colour 2 is
// 0,170,0; the scaler's blends of it with black are darker).
bool shows_green(const XImage* image)
{
    for (int y = 0; y < image->height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(
            image->data + static_cast<size_t>(y) * image->bytes_per_line);
        for (int x = 0; x < image->width; ++x) {
            const uint32_t p = row[x];
            if ((p >> 8 & 0xFF) >= 0x80 && (p >> 16 & 0xFF) < 0x40 && (p & 0xFF) < 0x40)
                return true;
        }
    }
    return false;
}

int first_picture(Display* display, char** program)
{
    const int screen = DefaultScreen(display);
    Capture capture{display, RootWindow(display, screen)};
    if (DefaultDepth(display, screen) != 24 ||
        !capture.open(DisplayWidth(display, screen), DisplayHeight(display, screen))) {
        std::fprintf(stderr, "pixel_latency: cannot share a 24-bit image of the screen\n");
        return 1;
    }
    capture.grab();
    if (shows_green(capture.image)) {
        std::fprintf(stderr, "pixel_latency: the screen shows green before the start\n");
        return 1;
    }
    const double started = now_ms();
    const pid_t child = fork();
    if (child == 0) {
        execvp(program[0], program);
        _exit(127);
    }
    double shown = -1;
    while (now_ms() - started < 10 * GIVE_UP_MS) {
        capture.grab();
        if (shows_green(capture.image)) {
            shown = now_ms();
            break;
        }
        int status;
        if (waitpid(child, &status, WNOHANG) == child) break;
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    capture.close();
    if (shown < 0) {
        std::fprintf(stderr, "pixel_latency: %s showed no sheet\n", program[0]);
        return 1;
    }
    std::printf("first picture after %.1f ms\n", shown - started);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--first-picture") == 0) {
        Display* display = XOpenDisplay(nullptr);
        if (!display || !XShmQueryExtension(display)) {
            std::fprintf(stderr, "pixel_latency: no display with MIT-SHM\n");
            return 1;
        }
        const int result = first_picture(display, argv + 2);
        XCloseDisplay(display);
        return result;
    }
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: pixel_latency WINDOW_ID [PRESSES] [KEYSYM]\n"
                     "       pixel_latency --first-picture PROGRAM [ARGS...]\n");
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int presses = argc > 2 ? std::atoi(argv[2]) : 40;
    const char* keysym_name = argc > 3 ? argv[3] : "KP_Down";
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "pixel_latency: cannot open the display\n");
        return 1;
    }
    int event_base, error_base, major, minor;
    if (!XShmQueryExtension(display) ||
        !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "pixel_latency: the X server lacks MIT-SHM or XTEST\n");
        return 1;
    }
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(keysym_name));
    if (key == 0) {
        std::fprintf(stderr, "pixel_latency: no key for %s\n", keysym_name);
        return 1;
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return 1;
    Capture capture{display, window};
    if (!capture.open(attributes.width, attributes.height)) {
        std::fprintf(stderr, "pixel_latency: cannot share an image with the X server\n");
        return 1;
    }
    std::vector<char> before(capture.bytes);
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> phase(0, 1000);

    // Waits until the picture has not changed for STILL_MS; leaves it in `before`.
    const auto wait_still = [&] {
        capture.grab();
        std::memcpy(before.data(), capture.image->data, capture.bytes);
        double still_since = now_ms();
        while (now_ms() - still_since < STILL_MS) {
            sleep_ms(5);
            capture.grab();
            if (std::memcmp(before.data(), capture.image->data, capture.bytes) != 0) {
                std::memcpy(before.data(), capture.image->data, capture.bytes);
                still_since = now_ms();
            }
        }
    };

    std::vector<double> latencies;
    for (int i = 0; i < presses; ++i) {
        wait_still();
        sleep_ms(phase(random));
        capture.grab();
        std::memcpy(before.data(), capture.image->data, capture.bytes);
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XFlush(display);
        const double pressed = now_ms();
        double changed = -1;
        while (now_ms() - pressed < GIVE_UP_MS) {
            capture.grab();
            if (std::memcmp(before.data(), capture.image->data, capture.bytes) != 0) {
                changed = now_ms();
                break;
            }
        }
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
        if (changed < 0) {
            std::printf("press %2d: no change within %.0f ms\n", i + 1, GIVE_UP_MS);
            continue;
        }
        latencies.push_back(changed - pressed);
        std::printf("press %2d: %6.1f ms = %.2f frames\n", i + 1, changed - pressed,
                    (changed - pressed) / FRAME_MS);
        std::fflush(stdout);
    }
    capture.close();
    XCloseDisplay(display);
    if (latencies.empty()) return 1;
    std::sort(latencies.begin(), latencies.end());
    const size_t n = latencies.size();
    const double median = n % 2 ? latencies[n / 2] : (latencies[n / 2 - 1] + latencies[n / 2]) / 2;
    std::printf("median over %zu presses: %.1f ms = %.2f frames (of %.3f ms)\n", n, median,
                median / FRAME_MS, FRAME_MS);
    return static_cast<int>(n) == presses ? 0 : 1;
}
