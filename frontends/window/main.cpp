// rowscan: the viewer on the emulated PC, in a window, in real time.
//
// The viewer runs on this thread inside Pc::run_native. Whenever it polls the VGA for a retrace
// edge, the clock sleeps until that edge and handles the window's events meanwhile: keys go to
// the emulated keyboard, a close or a signal puts Esc at the keyboard port so the viewer ends
// through its own exit sequence. At each retrace start the VGA's frame is copied if it changed,
// and drawn and presented in the long wait that follows; a still screen costs one compare a frame.
#include <SDL.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "frontends/cli/output_check.h"
#include "frontends/cli/standard_options.h"
#include "frontends/render/render.h"
#include "frontends/window/display_connection.h"
#include "frontends/window/real_time_clock.h"
#include "frontends/window/sdl_keymap.h"
#include "frontends/window/sharp_scaler.h"
#include "frontends/render/vga_screen.h"
#include "machine/ports.h"

namespace {

constexpr char PROGRAM[] = "rowscan";
constexpr char TITLE[] = "rowscan";
constexpr int EXIT_NO_WINDOW = 1;
constexpr int EXIT_SIGNAL_BASE = 128;

// The picture is 720x400 pixels on a 4:3 screen: each pixel 1.35 times as tall as it is wide.
constexpr int ASPECT_WIDTH = 4, ASPECT_HEIGHT = 3;
// The first window takes at most this share of the desktop, in steps of a quarter of 720x540.
constexpr double COMFORTABLE_SHARE = 0.9;
constexpr double SIZE_STEP = 0.25;
constexpr int MIN_WIDTH = 360, MIN_HEIGHT = 270;

constexpr int64_t NS_PER_S = 1'000'000'000;
constexpr int64_t NS_PER_MS = 1'000'000;
// Events that reached the client library some other way than our wait (while presenting, say)
// are fetched at least this often.
constexpr int64_t SAFETY_PUMP_NS = 50 * NS_PER_MS;
// Without a socket to wait on, SDL waits in whole milliseconds, and a signal may not cut its
// wait short: it waits in short slices, and the last stretch is slept without events.
constexpr int SDL_WAIT_SLICE_MS = 5;
constexpr int64_t SDL_WAIT_TAIL_NS = NS_PER_MS;

const char USAGE[] =
    "usage: rowscan\n"
    "       rowscan --help | --version\n"
    "Shows the built-in sheet as the viewer does on a VGA, in a window. Down and Up (or keypad 2\n"
    "and 8) scroll by a scanline a frame, PgDn and PgUp (keypad 3 and 9) speed up to 16; Esc or\n"
    "closing the window ends it. Alt+Enter toggles full screen.\n";

volatile std::sig_atomic_t pending_signal = 0;

extern "C" void on_signal(int signal_number)
{
    pending_signal = signal_number;
}

// No SA_RESTART: a sleep the signal interrupts returns at once and the flag is seen.
void install_signal_handlers()
{
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The largest 4:3 rectangle centred in a w x h output.
SDL_Rect picture_rect(int w, int h)
{
    SDL_Rect r{};
    if (static_cast<int64_t>(w) * ASPECT_HEIGHT > static_cast<int64_t>(h) * ASPECT_WIDTH) {
        r.h = h;
        r.w = h * ASPECT_WIDTH / ASPECT_HEIGHT;
    } else {
        r.w = w;
        r.h = w * ASPECT_HEIGHT / ASPECT_WIDTH;
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

timespec timespec_of(int64_t ns)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / NS_PER_S);
    ts.tv_nsec = static_cast<long>(ns % NS_PER_S);
    return ts;
}

class Window final : public rowscan::RealTimeClock::Host, public emu::RetraceListener {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() override;

    bool open();
    void attach(emu::Pc& pc);

    void wait_events(emu::Nanoseconds timeout_ns) override;
    bool idle_work() override;
    void on_retrace_start(emu::Vga& vga) override;

private:
    bool create_renderer();
    bool wait_for_display(emu::Nanoseconds timeout_ns);
    void handle(const SDL_Event& event);
    void handle_window_event(const SDL_WindowEvent& event);
    void handle_key(const SDL_KeyboardEvent& event);
    void request_exit();
    void destroy_texture();
    void present();

    SDL_Window* window_ = nullptr;
    rowscan::DisplayConnection display_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;  // the frame at the window's picture size
    int picture_w_ = 0, picture_h_ = 0;
    bool picture_current_ = false;   // holds the latest drawn frame at its size
    rowscan::SharpScaler scaler_;

    emu::Pc* pc_ = nullptr;
    rowscan::FrameSnapshot snapshot_;
    std::vector<uint32_t> pixels_;  // 720x400
    bool frame_pending_ = false;    // the snapshot has not been drawn yet
    bool present_pending_ = false;  // the window needs the frame shown again
    bool minimized_ = false;
    bool exit_requested_ = false;
    bool pump_due_ = true;
    int64_t last_pump_ns_ = 0;
    std::optional<SDL_Scancode> swallowed_key_;  // the Enter of Alt+Enter, kept from the PC
};

Window::~Window()
{
    destroy_texture();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

bool Window::open()
{
    SDL_Rect usable{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &usable);
    const double fit = std::min(COMFORTABLE_SHARE * usable.w / rowscan::kScreenWidth,
                                COMFORTABLE_SHARE * usable.h / rowscan::kAspectHeight);
    double scale = std::floor(fit / SIZE_STEP) * SIZE_STEP;
    if (scale < SIZE_STEP) scale = std::max(fit, 0.1);
    const int w = static_cast<int>(std::lround(rowscan::kScreenWidth * scale));
    const int h = static_cast<int>(std::lround(rowscan::kAspectHeight * scale));

    window_ = SDL_CreateWindow(TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return false;
    SDL_SetWindowMinimumSize(window_, MIN_WIDTH, MIN_HEIGHT);
    if (!create_renderer()) return false;
    display_ = rowscan::DisplayConnection::of(window_);
    pixels_.assign(static_cast<size_t>(rowscan::kScreenWidth) * rowscan::kScreenHeight, 0);
    // Typing is scan codes only: no text input, no input method.
    SDL_StopTextInput();
    present_pending_ = true;
    return true;
}

// The name a GL driver gives itself, if the renderer is on GL.
std::string gl_renderer_name(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return {};
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get_string ? get_string(GL_RENDERER_NAME) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

bool is_software_gl(const std::string& name)
{
    for (const char* rasteriser : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (name.find(rasteriser) != std::string::npos) return true;
    }
    return false;
}

bool Window::create_renderer()
{
    // Never wait for the display's vertical sync: the VGA's own 70 Hz paces everything.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    // GL drawn by the CPU (Mesa's llvmpipe, as under Xvfb or without a GPU driver) costs a
    // dozen threads for what SDL's own software renderer does with a copy, since the picture
    // comes scaled already. A renderer the user chose is left alone.
    if (renderer_ && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && is_software_gl(gl_renderer_name(renderer_))) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (!renderer_) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer_ != nullptr;
}

void Window::destroy_texture()
{
    if (picture_) SDL_DestroyTexture(picture_);
    picture_ = nullptr;
    picture_w_ = picture_h_ = 0;
    picture_current_ = false;
}

void Window::attach(emu::Pc& pc)
{
    pc_ = &pc;
    pc.vga.set_retrace_listener(this);
}

void Window::on_retrace_start(emu::Vga& vga)
{
    if (snapshot_.update(vga)) frame_pending_ = true;
}

bool Window::idle_work()
{
    if (minimized_ || !(frame_pending_ || present_pending_)) return false;
    if (frame_pending_) {
        rowscan::render_text_screen(snapshot_.screen(), pixels_.data());
        frame_pending_ = false;
        picture_current_ = false;
    }
    present();
    return true;
}

void Window::present()
{
    present_pending_ = false;
    int output_w = 0, output_h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &output_w, &output_h) != 0 || output_w <= 0 || output_h <= 0) return;
    const SDL_Rect picture = picture_rect(output_w, output_h);
    if (!picture_ || picture.w != picture_w_ || picture.h != picture_h_) {
        destroy_texture();
        picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     picture.w, picture.h);
        if (!picture_) return;
        picture_w_ = picture.w;
        picture_h_ = picture.h;
        SDL_SetTextureBlendMode(picture_, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    }
    if (!picture_current_) {
        void* texels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(picture_, nullptr, &texels, &pitch) != 0) return;
        scaler_.set_sizes(rowscan::kScreenWidth, rowscan::kScreenHeight, picture.w, picture.h);
        scaler_.scale(pixels_.data(), static_cast<uint32_t*>(texels), pitch / static_cast<int>(sizeof(uint32_t)));
        SDL_UnlockTexture(picture_);
        picture_current_ = true;
    }
    // Black bars beside or below a picture that does not fill the window; clearing all of it
    // would cost a software renderer a pass over every pixel.
    const SDL_Rect bars[] = {
        {0, 0, picture.x, output_h},
        {picture.x + picture.w, 0, output_w - picture.x - picture.w, output_h},
        {0, 0, output_w, picture.y},
        {0, picture.y + picture.h, output_w, output_h - picture.y - picture.h},
    };
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
    }
    SDL_RenderCopy(renderer_, picture_, nullptr, &picture);
    SDL_RenderPresent(renderer_);
    // Presenting talks to the display server, and its answers may bring events along.
    pump_due_ = true;
}

void Window::request_exit()
{
    if (exit_requested_ || !pc_) return;
    exit_requested_ = true;
    // As if the keyboard had sent Esc: the viewer reads it in its next cycle and runs its own
    // exit sequence.
    pc_->kbc.put_byte(SCAN_ESC);
}

// Returns whether events may have come.
bool Window::wait_for_display(emu::Nanoseconds timeout_ns)
{
    if (display_.fd() >= 0) {
        pollfd socket{display_.fd(), POLLIN, 0};
        const timespec timeout = timespec_of(timeout_ns);
        return ppoll(&socket, 1, &timeout, nullptr) > 0;
    }
    if (timeout_ns >= SDL_WAIT_TAIL_NS + NS_PER_MS) {
        const int64_t slice_ms = std::min<int64_t>((timeout_ns - SDL_WAIT_TAIL_NS) / NS_PER_MS, SDL_WAIT_SLICE_MS);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(slice_ms))) handle(event);
        return true;
    }
    const timespec timeout = timespec_of(timeout_ns);
    nanosleep(&timeout, nullptr);
    return false;
}

void Window::wait_events(emu::Nanoseconds timeout_ns)
{
    bool pump = pump_due_ || display_.events_queued() || rowscan::monotonic_ns() - last_pump_ns_ >= SAFETY_PUMP_NS;
    if (!pump && timeout_ns > 0) pump = wait_for_display(timeout_ns);
    if (pump) {
        SDL_PumpEvents();
        pump_due_ = false;
        last_pump_ns_ = rowscan::monotonic_ns();
    }
    // Everything queued, so a flood of events never lags the picture. Taking them from SDL's
    // queue does not ask the display server again.
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(event);
    if (pending_signal != 0) request_exit();
}

void Window::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT: request_exit(); break;
    case SDL_WINDOWEVENT: handle_window_event(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: handle_key(event.key); break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        // Texture contents are gone; the drawn frame is still here.
        destroy_texture();
        present_pending_ = true;
        break;
    default: break;
    }
}

void Window::handle_window_event(const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: request_exit(); break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Keys let go of elsewhere would never come up here.
        if (pc_) pc_->keyboard.release_all();
        break;
    case SDL_WINDOWEVENT_MINIMIZED: minimized_ = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        minimized_ = false;
        present_pending_ = true;
        break;
    default: break;
    }
}

void Window::handle_key(const SDL_KeyboardEvent& event)
{
    const SDL_Scancode scancode = event.keysym.scancode;
    if (event.type == SDL_KEYDOWN) {
        // The emulated keyboard makes its own repeats.
        if (event.repeat) return;
        const bool is_enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
        if (is_enter && (event.keysym.mod & KMOD_ALT)) {
            const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            swallowed_key_ = scancode;
            present_pending_ = true;
            return;
        }
    } else if (swallowed_key_ == scancode) {
        swallowed_key_.reset();
        return;
    }
    if (!pc_ || exit_requested_) return;
    const std::optional<emu::KeyCode> key = rowscan::key_for_scancode(scancode);
    if (!key) return;
    if (event.type == SDL_KEYDOWN) {
        pc_->keyboard.press(*key);
    } else {
        pc_->keyboard.release(*key);
    }
}

// Whether a Wayland client could find a compositor's socket at all; trying without one only
// has the client library print a complaint of its own.
bool wayland_reachable()
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return std::getenv("WAYLAND_SOCKET") || std::getenv("XDG_RUNTIME_DIR") || (display && display[0] == '/');
}

int no_window(const std::string& reason)
{
    std::fprintf(stderr, "rowscan: cannot open a window: %s\n", reason.c_str());
    return EXIT_NO_WINDOW;
}

bool has_driver(const std::string& drivers, const char* name)
{
    return ("," + drivers + ",").find(std::string(",") + name + ",") != std::string::npos;
}

// Names the displays the drivers could not open, so the user knows which to fix.
int no_display(const std::string& drivers, const char* sdl_error)
{
    const char* display = std::getenv("DISPLAY");
    const bool x11 = has_driver(drivers, "x11"), wayland = has_driver(drivers, "wayland");
    if (!x11 && !wayland) return no_window("no display answered SDL's drivers (" + drivers + "): " + sdl_error);
    std::string wayland_display;
    if (wayland) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        wayland_display = std::string("the Wayland display ") + (name && name[0] ? name : "wayland-0");
    }
    if (x11 && display && display[0]) {
        std::fprintf(stderr, "rowscan: cannot open display %s%s\n", display,
                     wayland ? (", nor " + wayland_display).c_str() : "");
        return EXIT_NO_WINDOW;
    }
    if (wayland) return no_window("cannot open " + wayland_display + (x11 ? ", and DISPLAY is not set" : ""));
    return no_window("DISPLAY is not set");
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (const std::optional<int> answered = rowscan::cli::answer_standard_option(arg, PROGRAM, USAGE)) {
            return *answered;
        }
        return rowscan::cli::usage_error(PROGRAM, "unknown argument '" + arg + "'", USAGE);
    }

    install_signal_handlers();
    // SDL would turn SIGINT and SIGTERM into a quit event and lose which one it was.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // With no display to reach, SDL falls back on drivers that draw into memory, and a window
    // there is one nobody sees. Unless someone names a driver, only the real ones are tried.
    const bool driver_named = SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
    std::string drivers;
    if (!driver_named) {
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
            const std::string name = SDL_GetVideoDriver(i);
            if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
            if (name == "wayland" && !wayland_reachable()) continue;
            drivers += (drivers.empty() ? "" : ",") + name;
        }
        if (drivers.empty()) {
            // Without X11 or Wayland reachable, this is where an unset DISPLAY ends up.
            return std::getenv("DISPLAY") ? no_window("this SDL has no driver for a display")
                                          : no_window("DISPLAY is not set");
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    } else {
        drivers = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return no_display(drivers, SDL_GetError());

    std::optional<int> return_code;
    std::string window_error;
    {
        Window window;
        if (window.open()) {
            rowscan::RealTimeClock clock(window);
            emu::Pc pc(clock);
            window.attach(pc);
            clock.start();
            return_code = emu::run_native_viewer(pc);
        } else {
            window_error = SDL_GetError();
        }
    }
    SDL_Quit();
    if (!window_error.empty()) return no_window(window_error);

    if (pending_signal != 0) return EXIT_SIGNAL_BASE + pending_signal;
    return return_code ? *return_code : 1;
}
