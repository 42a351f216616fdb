// Key to picture, measured from outside as a user sees it: presses a key through XTest, then
// reads the window back through MIT-SHM as fast as the X server gives it, until any pixel
// differs from the picture before the press. Prints one line per press and the median.
//   pixel_latency WINDOW_ID [PRESSES] [KEYSYM]      (default 40 presses of KP_Down, keypad 2)
// Between presses it waits a random part of a second, so the presses fall at random phases of
// the program's frame, and until the picture has stood still for a while (the motion coasts).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pixel_latency WINDOW_ID [PRESSES] [KEYSYM]\n");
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
