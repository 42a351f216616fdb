// SPDX-License-Identifier: MIT
// rowscan: the viewer on the emulated PC, in a window, in real time.
//
// The viewer runs on this thread inside Pc::run_native. Whenever it polls the VGA for a retrace
// edge, the clock sleeps until that edge and handles the window's events meanwhile: keys go to
// the emulated keyboard, a close or a signal puts Esc at the keyboard port so the viewer ends
// through its own exit sequence. At each retrace start the VGA's frame is copied if it changed,
// and drawn and presented in the long wait that follows; a still screen costs one compare a frame.
// A new sheet (a dropped file, or a save of the watched one) halts the machine, and the viewer is
// started afresh on it, at the same place when it is the same file.
#include <SDL.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "authoring/sauce.h"
#include "authoring/sheet_look.h"
#include "authoring/sheet_reader.h"
#include "base/printable_name.h"
#include "base/read_file.h"
#include "emu/native/native_viewer.h"
#include "emu/native/viewer_place.h"
#include "emu/pc.h"
#include "frontends/window/display_connection.h"
#include "frontends/window/links.h"
#include "frontends/window/real_time_clock.h"
#include "frontends/window/recorded_keys.h"
#include "frontends/window/sdl_keymap.h"
#include "frontends/window/selection.h"
#include "frontends/window/window_sheet.h"
#include "host/cli/command_line.h"
#include "host/cli/memory.h"
#include "host/cli/output_check.h"
#include "host/cli/sheet_options.h"
#include "host/cli/standard_options.h"
#include "host/keys/key_policy.h"
#include "host/keys/wheel_keys.h"
#include "host/render/frame_scaler.h"
#include "host/render/glyph_credit.h"
#include "host/render/icon.h"
#include "host/render/render.h"
#include "host/render/vga_screen.h"
#include "machine/ports.h"
#include "text/text.h"

namespace {

constexpr char PROGRAM[] = "rowscan";
constexpr int EXIT_NO_WINDOW = 1;
constexpr int EXIT_SIGNAL_BASE = 128;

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

volatile std::sig_atomic_t pending_signal = 0;

extern "C" void on_signal(int signal_number) { pending_signal = signal_number; }

// No SA_RESTART: a sleep the signal interrupts returns at once and the flag is seen.
void install_signal_handlers()
{
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

timespec timespec_of(int64_t ns)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / NS_PER_S);
    ts.tv_nsec = static_cast<long>(ns % NS_PER_S);
    return ts;
}

// The icon the desktop shows for the window, the installed icon's pixels drawn here. A window
// without one still shows the sheet.
void set_window_icon(SDL_Window* window)
{
    std::vector<uint32_t> pixels = rowscan::draw_icon(1);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), rowscan::ICON_SIZE, rowscan::ICON_SIZE, 32,
        rowscan::ICON_SIZE * static_cast<int>(sizeof(uint32_t)), SDL_PIXELFORMAT_RGB888);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// What F1 shows of the sheet: what --info prints of its file, then its notes and warnings.
// The rest of what the sheet is drawn in, for --info: the palette and the cells the viewer loads
// for it (sheet_look, as every run takes it), and the rows it shows, on screen and in all.
std::string look_lines(const sheet_reader::Sheet& sheet)
{
    if (!sheet.ok()) return {};
    const sheet_reader::SheetLook look = sheet_reader::sheet_look(sheet);
    const auto lines_of = [](size_t lines) {
        return std::to_string(lines) + (lines == 1 ? " line" : " lines");
    };
    const char* palette = look.palette    ? "the file's own"
                          : sheet.palette ? "the VGA's (the file's own is the same)"
                                          : "the VGA's";
    const int cell_lines = static_cast<int>(look.font_lines);
    const int screen_rows = rowscan::SCREEN_HEIGHT / cell_lines;
    const int left_over = rowscan::SCREEN_HEIGHT % cell_lines;
    std::string cells = std::to_string(look.eight_dots ? 8 : 9) + "x" + std::to_string(cell_lines) +
                        ": " + std::to_string(screen_rows) + " rows on screen";
    if (left_over != 0)
        cells += " and " + lines_of(static_cast<size_t>(left_over)) + " of the next";
    if (look.eight_dots) cells += ", 640 dots across";
    std::string rows = sheet_reader::with_commas(sheet.rows_shown);
    if (sheet.rows_shown != sheet.rows)
        rows += " " + sheet_reader::rows_of(sheet.rows, sheet.cut_from) + " in the file";
    return "  palette           " + std::string(palette) + "\n  cells             " + cells +
           "\n  rows              " + rows + "\n";
}

std::string sheet_information(const rowscan::SheetSource& sheets, uint8_t attribute);

class Window final : public rowscan::RealTimeClock::Host {
public:
    Window(rowscan::SheetSource& sheets, uint8_t attribute) : sheets_(sheets), attribute_(attribute)
    {
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() override;

    bool open();
    void attach(emu::Pc& pc, const rowscan::RealTimeClock& clock);
    // Between two runs: the title of the sheet the next one shows.
    void show_title();

    void wait_events(emu::Nanoseconds timeout_ns) override;
    bool idle_work() override;

private:
    bool take_frame_if_decided();
    bool wait_for_display(emu::Nanoseconds timeout_ns);
    void handle(const SDL_Event& event);
    void handle_window_event(const SDL_WindowEvent& event);
    void handle_key(const SDL_KeyboardEvent& event);
    void handle_wheel(const SDL_MouseWheelEvent& event);
    void handle_button(const SDL_MouseButtonEvent& event);
    void handle_motion(int x, int y);
    std::optional<rowscan::CellPos> cell_under(int x, int y, bool clamp) const;
    void show_pointer_over(std::optional<rowscan::CellPos> cell);
    const rowscan::Link* link_under(std::optional<rowscan::CellPos> cell);
    void handle_drop(char* file);
    void apply(const rowscan::SheetSource::Update& update);
    void request_exit();
    void follow_real_size();
    bool adopt_surface(SDL_Surface* surface);
    void present();

    SDL_Window* window_ = nullptr;
    rowscan::DisplayConnection display_;
    // The picture is drawn straight into the window's own surface, in its pixel format, and
    // only the rows that changed go to the display server.
    SDL_Surface* surface_ = nullptr;
    int surface_w_ = 0, surface_h_ = 0;
    SDL_Rect picture_{};
    bool whole_surface_due_ = true;  // the display server must be sent every pixel again
    std::vector<uint32_t> staging_;  // for a surface whose pixels the scaler cannot write
    std::vector<SDL_Rect> rects_;
    std::vector<rowscan::FrameScaler::RowSpan> written_;  // the rows to send
    rowscan::FrameScaler scaler_;
    // Copying and links: the selection is drawn by inverting its cells' pixels in the surface
    // after the scaler has drawn the frame, and inverted back before it draws the next.
    rowscan::PictureMap picture_map_;
    rowscan::Selection selection_;
    std::vector<rowscan::PixelRect> inverted_;
    bool overlay_pending_ = false;
    std::optional<SDL_Point> pointer_;
    SDL_Cursor* hand_cursor_ = nullptr;
    SDL_Cursor* arrow_cursor_ = nullptr;
    bool hand_shown_ = false;
    rowscan::SheetLinks sheet_links_;
    int shown_top_row_ = 0;  // the sheet row the snapshot's top row shows

    emu::Pc* pc_ = nullptr;
    const rowscan::RealTimeClock* clock_ = nullptr;
    rowscan::FrameSnapshot snapshot_;
    uint64_t taken_frame_ = UINT64_MAX;  // the VGA frame the snapshot was last offered
    bool frame_pending_ = false;         // the snapshot has not been drawn yet
    bool present_pending_ = false;       // the window needs the frame shown again
    bool minimized_ = false;
    bool exit_requested_ = false;
    bool pump_due_ = true;
    int64_t last_pump_ns_ = 0;
    rowscan::keys::KeyPolicy keys_{rowscan::keys::Frontend::window};

    rowscan::SheetSource& sheets_;
    const uint8_t attribute_;  // a plain sheet's, for the information
    rowscan::WheelKeys wheel_{*rowscan::keys::pc_key_for(rowscan::keys::HostKey::up),
                              *rowscan::keys::pc_key_for(rowscan::keys::HostKey::down)};
};

Window::~Window()
{
    if (hand_cursor_) SDL_FreeCursor(hand_cursor_);
    if (arrow_cursor_) SDL_FreeCursor(arrow_cursor_);
    if (window_) SDL_DestroyWindow(window_);
}

bool Window::open()
{
    SDL_Rect usable{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &usable);
    const double fit = std::min(COMFORTABLE_SHARE * usable.w / rowscan::SCREEN_WIDTH,
                                COMFORTABLE_SHARE * usable.h / rowscan::STRETCHED_HEIGHT);
    double scale = std::floor(fit / SIZE_STEP) * SIZE_STEP;
    if (scale < SIZE_STEP) scale = std::max(fit, 0.1);
    const int w = static_cast<int>(std::lround(rowscan::SCREEN_WIDTH * scale));
    const int h = static_cast<int>(std::lround(rowscan::STRETCHED_HEIGHT * scale));

    window_ =
        SDL_CreateWindow(sheets_.title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                         h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return false;
    set_window_icon(window_);
    SDL_SetWindowMinimumSize(window_, MIN_WIDTH, MIN_HEIGHT);
    // The window's surface as the platform gives it (MIT-SHM on X11), never a texture that SDL
    // draws with GL: asking whether GL is fast enough for that starts a GL driver, which costs
    // tens of milliseconds and a dozen threads, and under llvmpipe a core to copy the pixels.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window_)) return false;
    display_ = rowscan::DisplayConnection::of(window_);
    // Typing is scan codes only: no text input, no input method.
    SDL_StopTextInput();
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    hand_cursor_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    arrow_cursor_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    present_pending_ = true;
    return true;
}

void Window::show_title() { SDL_SetWindowTitle(window_, sheets_.title().c_str()); }

void Window::attach(emu::Pc& pc, const rowscan::RealTimeClock& clock)
{
    pc_ = &pc;
    clock_ = &clock;
}

// A frame is decided by the time it starts: the VGA latches its preset row scan then, and the
// program has written its text. Once the program waits for a moment past the next frame's start,
// nothing can change before it, so that frame is taken at once, in the blank lines before it;
// otherwise a frame is taken as it starts. Either way it is drawn and on screen while the VGA
// shows it. (The retrace at its end would be most of a frame later.)
bool Window::take_frame_if_decided()
{
    if (!pc_ || !clock_) return false;
    const emu::Nanoseconds now = pc_->clock.now_ns();
    const uint64_t frame = pc_->vga.frame_number();
    if (taken_frame_ != UINT64_MAX && taken_frame_ > frame) return false;  // the next, already
    if (clock_->waiting_until() >= emu::vga_timing::next_frame_start_after(now)) {
        taken_frame_ = frame + 1;
        if (snapshot_.update(rowscan::text_screen_of_next_frame(pc_->vga))) frame_pending_ = true;
    } else {
        if (frame == taken_frame_) return false;
        taken_frame_ = frame;
        if (snapshot_.update(pc_->vga)) frame_pending_ = true;
    }
    // Text memory holds the copy from START_LINE now, whether or not the snapshot was new.
    shown_top_row_ = rowscan::top_row_of(emu::viewer_place().top_line);
    if (frame_pending_) {
        // The view moved from under the selection, or under a pointer that may now be on a link.
        if (selection_.clear_if_view_moved(snapshot_.screen())) overlay_pending_ = true;
        if (pointer_) show_pointer_over(cell_under(pointer_->x, pointer_->y, false));
    }
    return true;
}

bool Window::idle_work()
{
    take_frame_if_decided();
    if (minimized_ || !(frame_pending_ || present_pending_ || overlay_pending_)) return false;
    present();
    return true;
}

// The X server's idea of the window's size, where SDL's may be stale: without a window manager,
// leaving full screen sends no configure event, and SDL keeps the full-screen size.
void Window::follow_real_size()
{
    int real_w = 0, real_h = 0;
    if (!display_.window_size(window_, &real_w, &real_h)) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w == real_w && h == real_h) return;
    // With the window at that size already, this only corrects SDL's record (and its surface).
    SDL_SetWindowSize(window_, real_w, real_h);
    present_pending_ = true;
}

// Takes a new or resized window surface; returns false if its pixels cannot be used.
bool Window::adopt_surface(SDL_Surface* surface)
{
    surface_ = surface;
    surface_w_ = surface->w;
    surface_h_ = surface->h;
    const rowscan::PictureRect picture = rowscan::picture_rect(surface->w, surface->h);
    picture_ = {picture.x, picture.y, picture.w, picture.h};
    // Black bars beside or below a picture that does not fill the window.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    scaler_.set_target_size(picture_.w, picture_.h);
    scaler_.forget_target();
    picture_map_.set_picture(picture);
    inverted_.clear();  // the surface is new
    const uint32_t format = surface->format->format;
    staging_.clear();
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        scaler_.set_conversion(nullptr);  // 0x00RRGGBB already
    } else if (format == SDL_PIXELFORMAT_BGR888 || format == SDL_PIXELFORMAT_ABGR8888) {
        scaler_.set_conversion([](uint32_t* pixels, int count) {
            for (int i = 0; i < count; ++i) {
                const uint32_t p = pixels[i];
                pixels[i] = (p & 0x00FF00) | (p >> 16 & 0xFF) | (p & 0xFF) << 16;
            }
        });
    } else {
        // Any other format: drawn aside, and the rows that change converted into the surface.
        scaler_.set_conversion(nullptr);
        staging_.assign(static_cast<size_t>(picture_.w) * picture_.h, 0);
    }
    whole_surface_due_ = true;
    return picture_.w > 0 && picture_.h > 0;
}

void Window::present()
{
    if (present_pending_) {
        // Something happened to the window: its size may have changed under SDL, and what the
        // display server shows of it may be gone.
        follow_real_size();
        whole_surface_due_ = true;
    }
    present_pending_ = false;
    frame_pending_ = false;
    overlay_pending_ = false;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    if (surface != surface_ || surface->w != surface_w_ || surface->h != surface_h_) {
        if (!adopt_surface(surface)) return;
    }
    const int pitch = surface->pitch / static_cast<int>(sizeof(uint32_t));
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    auto* picture_origin = reinterpret_cast<uint32_t*>(
        pixels + static_cast<size_t>(picture_.y) * surface->pitch +
        static_cast<size_t>(picture_.x) * surface->format->BytesPerPixel);
    uint32_t* const picture = staging_.empty() ? picture_origin : staging_.data();
    const int picture_pitch = staging_.empty() ? pitch : picture_.w;
    // The scaler finds the pixels as it left them; the selection is inverted anew on top.
    rowscan::invert_pixels(inverted_, picture, picture_pitch);
    std::vector<rowscan::PixelRect> overlay = inverted_;
    const auto& drawn = scaler_.draw(snapshot_.screen(), picture, picture_pitch);
    inverted_ = rowscan::cell_rects(selection_.spans(), rowscan::cell_grid(snapshot_.screen()),
                                    picture_map_);
    rowscan::invert_pixels(inverted_, picture, picture_pitch);
    overlay.insert(overlay.end(), inverted_.begin(), inverted_.end());
    std::vector<rowscan::FrameScaler::RowSpan>& written = written_;
    written.assign(drawn.begin(), drawn.end());
    for (const rowscan::PixelRect& r : overlay) written.push_back({r.y, r.h});
    if (!staging_.empty()) {
        for (const auto& span : written) {
            SDL_ConvertPixels(
                picture_.w, span.count, SDL_PIXELFORMAT_RGB888,
                staging_.data() + static_cast<size_t>(span.first) * picture_.w,
                picture_.w * static_cast<int>(sizeof(uint32_t)), surface->format->format,
                pixels + static_cast<size_t>(picture_.y + span.first) * surface->pitch +
                    static_cast<size_t>(picture_.x) * surface->format->BytesPerPixel,
                surface->pitch);
        }
    }
    if (whole_surface_due_) {
        SDL_UpdateWindowSurface(window_);
        whole_surface_due_ = false;
    } else if (!written.empty()) {
        // Rows of the selection that went or came may be sent twice; they are few.
        rects_.clear();
        for (const auto& span : written)
            rects_.push_back({picture_.x, picture_.y + span.first, picture_.w, span.count});
        SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    }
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
        // The watched sheet's saves wake the wait too, so that one is on screen by the next frame.
        pollfd sockets[] = {{display_.fd(), POLLIN, 0}, {sheets_.watch_fd(), POLLIN, 0}};
        const timespec timeout = timespec_of(timeout_ns);
        const nfds_t count = sheets_.watching() ? 2 : 1;
        return ppoll(sockets, count, &timeout, nullptr) > 0 && sockets[0].revents != 0;
    }
    if (timeout_ns >= SDL_WAIT_TAIL_NS + NS_PER_MS) {
        const int64_t slice_ms =
            std::min<int64_t>((timeout_ns - SDL_WAIT_TAIL_NS) / NS_PER_MS, SDL_WAIT_SLICE_MS);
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
    if (pc_ && timeout_ns > 0 && taken_frame_ == pc_->vga.frame_number()) {
        // Awake when the next frame starts, to take it then.
        const emu::Nanoseconds now = pc_->clock.now_ns();
        timeout_ns = std::min(timeout_ns, emu::vga_timing::next_frame_start_after(now) - now);
    }
    bool pump = pump_due_ || display_.events_queued() ||
                rowscan::monotonic_ns() - last_pump_ns_ >= SAFETY_PUMP_NS;
    if (!pump && timeout_ns > 0) pump = wait_for_display(timeout_ns);
    if (pump) {
        SDL_PumpEvents();
        pump_due_ = false;
        last_pump_ns_ = rowscan::monotonic_ns();
    }
    // Everything queued, so a flood of events never lags the picture. Taking them from SDL's
    // queue does not ask the display server again.
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        handle(event);
    if (pending_signal != 0) request_exit();
    if (sheets_.watching()) apply(sheets_.poll(rowscan::monotonic_ns()));
    if (pc_ && !exit_requested_) wheel_.type_into(pc_->keyboard, pc_->clock.now_ns());
    // A halted machine's program unwinds from here rather than sleeping out the rest of its
    // retrace wait: the VGA has not answered this poll yet, so nothing of it is lost.
    if (pc_ && pc_->halted()) throw emu::Pc::Halted{};
}

void Window::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT: request_exit(); break;
    case SDL_WINDOWEVENT: handle_window_event(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: handle_key(event.key); break;
    case SDL_MOUSEWHEEL: handle_wheel(event.wheel); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: handle_button(event.button); break;
    case SDL_MOUSEMOTION: handle_motion(event.motion.x, event.motion.y); break;
    case SDL_DROPFILE: handle_drop(event.drop.file); break;
    default: break;
    }
}

void Window::handle_window_event(const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: request_exit(); break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Keys let go of elsewhere would never come up here.
        keys_.forget_held();
        if (pc_) pc_->keyboard.release_all();
        break;
    case SDL_WINDOWEVENT_MINIMIZED: minimized_ = true; break;
    case SDL_WINDOWEVENT_LEAVE: pointer_.reset(); break;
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
    rowscan::keys::KeyEvent key;
    key.key = rowscan::host_key_for_scancode(event.keysym.scancode);
    key.down = event.type == SDL_KEYDOWN;
    key.repeat = event.repeat != 0;
    key.modifiers = rowscan::host_modifiers(event.keysym.mod);
    // Copying takes nothing from the viewer: Ctrl and C still go where the policy sends them.
    const SDL_Scancode scancode = event.keysym.scancode;
    if (key.down && !key.repeat && (event.keysym.mod & KMOD_CTRL) && !selection_.empty() &&
        (scancode == SDL_SCANCODE_C || scancode == SDL_SCANCODE_INSERT))
        SDL_SetClipboardText(selection_.text(snapshot_.screen()).c_str());
    const rowscan::keys::KeyAction action = keys_.on_key(key);
    switch (action.kind) {
    case rowscan::keys::KeyAction::Kind::toggle_full_screen: {
        const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        present_pending_ = true;
        break;
    }
    case rowscan::keys::KeyAction::Kind::pc_key:
        if (!pc_ || exit_requested_) break;
        if (action.make) {
            pc_->keyboard.press(action.pc_key);
        } else {
            pc_->keyboard.release(action.pc_key);
        }
        break;
    case rowscan::keys::KeyAction::Kind::next_sheet:
        if (!exit_requested_) apply(sheets_.step(1));
        break;
    case rowscan::keys::KeyAction::Kind::previous_sheet:
        if (!exit_requested_) apply(sheets_.step(-1));
        break;
    case rowscan::keys::KeyAction::Kind::show_information:
        // The box waits for its reader; the viewer's clock then catches up, as after a stall.
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "rowscan - the sheet's information",
                                 sheet_information(sheets_, attribute_).c_str(), window_);
        break;
    case rowscan::keys::KeyAction::Kind::start_again:  // the window ends with its viewer
    case rowscan::keys::KeyAction::Kind::nothing: break;
    }
}

void Window::handle_wheel(const SDL_MouseWheelEvent& event)
{
    if (!pc_ || exit_requested_) return;
    // SDL's y is positive away from the user: back towards the sheet's top, as Up.
    double notches = -static_cast<double>(event.preciseY);
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    wheel_.set_row_lines(snapshot_.screen().look.cell_height);
    wheel_.turn(notches);
}

// SDL's pointer position, in the window's coordinates, to a cell of the frame on screen.
std::optional<rowscan::CellPos> Window::cell_under(int x, int y, bool clamp) const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w <= 0 || h <= 0) return std::nullopt;
    // The surface has the display's pixels, which a scaled desktop makes more than the window's.
    const int px = static_cast<int>(static_cast<int64_t>(x) * surface_w_ / w);
    const int py = static_cast<int>(static_cast<int64_t>(y) * surface_h_ / h);
    return picture_map_.cell_at(px, py, rowscan::cell_grid(snapshot_.screen()), clamp);
}

void Window::show_pointer_over(std::optional<rowscan::CellPos> cell)
{
    const bool over_link = link_under(cell) != nullptr;
    if (over_link == hand_shown_) return;
    hand_shown_ = over_link;
    SDL_Cursor* cursor = over_link ? hand_cursor_ : arrow_cursor_;
    if (cursor) SDL_SetCursor(cursor);
}

// The link over a cell of the frame on screen, read from the sheet the viewer copies from, so one
// that runs off the screen opens whole.
const rowscan::Link* Window::link_under(std::optional<rowscan::CellPos> cell)
{
    if (!cell || !TEXT) return nullptr;
    sheet_links_.use_sheet(TEXT, TEXT_SIZE);
    return sheet_links_.link_at(*cell, shown_top_row_);
}

// The left button: a drag selects (Alt: a rectangle), its release puts the text in the PRIMARY
// selection, and Ctrl+click opens the link under the pointer.
void Window::handle_button(const SDL_MouseButtonEvent& event)
{
    if (event.button != SDL_BUTTON_LEFT) return;
    if (event.type == SDL_MOUSEBUTTONUP) {
        if (!selection_.dragging()) return;
        selection_.release();
        if (!selection_.empty())
            SDL_SetPrimarySelectionText(selection_.text(snapshot_.screen()).c_str());
        return;
    }
    const std::optional<rowscan::CellPos> cell = cell_under(event.x, event.y, false);
    const SDL_Keymod mods = SDL_GetModState();
    if (cell && (mods & KMOD_CTRL)) {
        if (const rowscan::Link* link = link_under(cell)) {
            SDL_OpenURL(link->target.c_str());
            return;
        }
    }
    if (!selection_.empty()) overlay_pending_ = true;
    selection_.clear();
    if (cell) {
        selection_.press(*cell,
                         (mods & KMOD_ALT) ? rowscan::Selection::Shape::rectangle
                                           : rowscan::Selection::Shape::rows,
                         snapshot_.screen());
    }
}

void Window::handle_motion(int x, int y)
{
    pointer_ = SDL_Point{x, y};
    if (selection_.dragging()) {
        if (const std::optional<rowscan::CellPos> cell = cell_under(x, y, true)) {
            if (selection_.drag(*cell)) overlay_pending_ = true;
        }
    }
    show_pointer_over(cell_under(x, y, false));
}

void Window::handle_drop(char* file)
{
    if (!file) return;
    const std::string path = file;
    SDL_free(file);
    if (exit_requested_) return;
    apply(sheets_.open_dropped(path));
}

void Window::apply(const rowscan::SheetSource::Update& update)
{
    if (update.title_changed) show_title();
    // The running viewer ends at its next access to the machine; main starts it on the new sheet.
    if (update.restart && pc_ && !exit_requested_) pc_->halt();
}

// Whether a Wayland client could find a compositor's socket at all; trying without one only
// has the client library print a complaint of its own.
bool wayland_reachable()
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return std::getenv("WAYLAND_SOCKET") || std::getenv("XDG_RUNTIME_DIR") ||
           (display && display[0] == '/');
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
    if (!x11 && !wayland)
        return no_window("no display answered SDL's drivers (" +
                         rowscan::files::printable_name(drivers) +
                         "): " + rowscan::files::printable_name(sdl_error));
    std::string wayland_display;
    if (wayland) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        wayland_display = "the Wayland display " +
                          rowscan::files::printable_name(name && name[0] ? name : "wayland-0");
    }
    if (x11 && display && display[0]) {
        std::fprintf(stderr, "rowscan: cannot open display %s%s\n",
                     rowscan::files::printable_name(display).c_str(),
                     wayland ? (", nor " + wayland_display).c_str() : "");
        return EXIT_NO_WINDOW;
    }
    if (wayland)
        return no_window("cannot open " + wayland_display +
                         (x11 ? ", and DISPLAY is not set" : ""));
    return no_window("DISPLAY is not set");
}

struct Arguments {
    std::optional<std::string> sheet_path;
    bool watch = false;
    std::optional<std::string> info_path;
    rowscan::cli::SheetDoor sheet;
    std::optional<std::string> record_keys;
};

rowscan::cli::CommandLine command_line(Arguments& arguments)
{
    rowscan::cli::CommandLine line;
    line.program = PROGRAM;
    line.forms = {
        "[--watch] [--encoding E] [--ice] [--attribute A]\n[--record-keys FILE] [SHEET | FOLDER | "
        "PACK.zip | -]",
        "[--ice] --info FILE"};
    line.description =
        "Shows a sheet as the viewer does on a VGA, in a window: the built-in one, or the sheet "
        "file SHEET, or with - the sheet on standard input (read as UTF-8 if it is valid UTF-8, "
        "else as CP437 bytes, unless --encoding says). A FOLDER or a zip PACK.zip opens its "
        "first sheet file by name (.nfo, .diz, .ans, .ice, .txt), and Right and Left step to the "
        "next and previous; one that cannot be shown is skipped with a note.\n"
        "What the window shows otherwise than the file has it (a row wider than 80 columns goes "
        "on in the next, a character CP437 lacks is '?', ...) is told as warnings on stderr and "
        "counted in the title. A file that cannot be shown gets its errors on stderr (and in a "
        "message box when stderr is no terminal) and exit status 1, and no window opens.";
    line.options = {
        {"--watch", "",
         "read SHEET again whenever it is saved and go on at the same place; a save with errors "
         "keeps the last good sheet on screen and says so in the title",
         rowscan::cli::set_flag(arguments.watch)},
    };
    rowscan::cli::DoorRows door;
    door.sheet_option = false;
    for (rowscan::cli::Option& option : arguments.sheet.options(door))
        line.options.push_back(option);
    line.options.insert(
        line.options.end(),
        {{"--record-keys", "FILE",
          "when the window ends, write to FILE the byte each cycle's key read found, as a key "
          "script (rowscan-trace's format): rowscan-trace, rowscan-shot, rowscan-record and "
          "rowscan-pack --play replay it frame for frame. It covers the first run only: a dropped "
          "or saved sheet ends it",
          rowscan::cli::store_in(arguments.record_keys)},
         {"--info", "FILE",
          "print FILE's SAUCE record (title, author, width, flags, comments...) and what rowscan "
          "does with each field, and open no window",
          rowscan::cli::store_in(arguments.info_path)}});
    line.epilogue =
        "Down and Up (or keypad 2 and 8) scroll by a scanline a frame, PgDn and PgUp (keypad 3 "
        "and 9) speed up to 16, a notch of the mouse wheel holds Down or Up for a text row; Esc or "
        "closing the window ends it. Alt+Enter toggles full screen. Right and Left step through a "
        "folder's or a pack's sheets, each from its top. A sheet file, folder or pack dropped on "
        "the window is opened the same way. A drag with the left button selects text (Alt: a "
        "rectangle) for the PRIMARY selection, Ctrl+C copies it to the clipboard, and Ctrl+click "
        "opens the web or e-mail address under the pointer.";
    line.operand = [&arguments](const std::string& value) -> rowscan::cli::Problem {
        if (arguments.sheet_path) return "more than one sheet file";
        arguments.sheet_path = value;
        arguments.sheet.path = value;
        return std::nullopt;
    };
    line.version = [] { return rowscan::cli::version_text(rowscan::GLYPH_CREDIT); };
    return line;
}

// Nothing, or the exit status to end with at once (--help, --version, a bad command line).
std::optional<int> parse_arguments(int argc, char** argv, Arguments& arguments)
{
    const rowscan::cli::CommandLine line = command_line(arguments);
    if (const std::optional<int> done = rowscan::cli::parse(line, argc, argv)) return done;
    if (arguments.info_path && (arguments.sheet_path || arguments.watch || arguments.record_keys)) {
        return rowscan::cli::usage_error(
            line, arguments.watch         ? "--info opens no window to watch in"
                  : arguments.record_keys ? "--info opens no window to record"
                                          : "--info takes no sheet besides FILE");
    }
    if (arguments.watch && !arguments.sheet_path)
        return rowscan::cli::usage_error(line, "--watch needs a sheet file to watch");
    if (arguments.watch && *arguments.sheet_path == sheet_reader::STANDARD_INPUT)
        return rowscan::cli::usage_error(line, "--watch cannot watch standard input");
    return std::nullopt;
}

// What kind of sheet rowscan makes of a file, for --info: its format's, by the one reading (ANSI
// art a colour sheet, iCE when its SAUCE record says so or --ice; anything else plain, in the
// build's attribute or --attribute's). A file too large to show says nothing of it.
std::string sheet_kind_line(const sheet_reader::Sheet& sheet, bool ice, uint8_t attribute)
{
    if (!sheet.ok()) return {};
    const sauce::Found& found = sheet.sauce;
    std::string kind;
    if (!sheet.colour()) {
        kind =
            "plain: every cell in one attribute (" + rowscan::cli::attribute_name(attribute) + ")";
    } else if (sheet.ice) {
        kind = std::string("colour (") + sheet.format + "), iCE" +
               (ice && !(found.record && found.record->ice_colour()) ? " (--ice)" : "") +
               ": attribute bit 7 is a bright background, nothing blinks";
    } else {
        kind = std::string("colour (") + sheet.format +
               "), not iCE: attribute bit 7 blinks the foreground";
    }
    return "  sheet             " + kind + "\n";
}

// How the notes of a reading begin that say how its file was read.
constexpr std::string_view READ_AS = "read as ";

// How the file is read, for --info: the encoding, and why (auto's note, or the option).
std::string encoding_line(const sheet_reader::Sheet& sheet, const sheet_reader::ReadOptions& read)
{
    if (!sheet.ok()) return {};
    std::string why;
    if (read.encoding != sheet_reader::Encoding::automatic) {
        why = std::string(sheet_reader::encoding_info(sheet.encoding).title) + ", as --encoding " +
              sheet_reader::encoding_name(read.encoding) + " asks";
    } else if (!sheet.notes.empty() && sheet.notes.front().message.rfind(READ_AS, 0) == 0) {
        why = sheet.notes.front().message.substr(READ_AS.size());
    } else {
        why = std::string(sheet_reader::encoding_info(sheet.encoding).title) +
              ": the file is ASCII or valid UTF-8";
    }
    return "  encoding          " + why + "\n";
}

// The font and cells it is shown in, for --info: "code page 866, 9x16", and what became of the
// font its SAUCE record names (the reading's notes besides how it was read).
std::string font_line(const sheet_reader::Sheet& sheet)
{
    if (!sheet.ok()) return {};
    std::string line = "  font shown        " + sheet.font_name;
    // A font of a height the viewer does not scroll is not loaded (sheet_look): the VGA's shows.
    if (sheet.font && sheet_reader::sheet_look(sheet).font_tables == 0) {
        line = "  font shown        the VGA's, 9x16 (not " + sheet.font_name +
               ": the viewer's rows are 8 to 32 lines)";
    }
    for (const sheet_reader::SheetMessage& note : sheet.notes) {
        if (note.message.rfind(READ_AS, 0) != 0) line += "; " + note.message;
    }
    return line + "\n";
}

std::string sheet_information(const rowscan::SheetSource& sheets, uint8_t attribute)
{
    const std::optional<std::string> file = sheets.file_path();
    if (!sheets.path()) return "The sheet built into rowscan: no file to tell of.";
    if (!file)
        return *sheets.path() + ": a member of a pack, which has no file of its own to tell of.";
    const std::string& path = *file;
    const sheet_reader::ReadOptions& read = sheets.read_options();
    const sheet_reader::Sheet sheet = sheet_reader::read_sheet_file(path, read);
    std::string told = sheet_reader::format_messages(path, sheet);
    if (told.empty()) told = "Shown as written: nothing to warn of.\n";
    return sauce::describe(path, sheet.sauce) + sheet_kind_line(sheet, read.ice, attribute) +
           encoding_line(sheet, read) + font_line(sheet) + look_lines(sheet) + "\n" + told;
}

// rowscan --info: the file's SAUCE record and the kind of sheet it makes on stdout, its warnings
// on stderr. The file is read once, as the window reads it; one too large for a sheet still has
// its record read from its tail.
int print_info(const rowscan::cli::SheetDoor& door)
{
    const std::string& path = *door.path;
    const sheet_reader::Sheet sheet = sheet_reader::read_sheet_file(path, door.read_options());
    sauce::Found found = sheet.sauce;
    // The record of a file that could not be read, or was read only in part, is at its tail.
    if (!sheet.ok() || sheet.cut_from > 0) {
        std::string error;
        const std::optional<sauce::Tail> tail = sauce::read_tail(path, &error);
        if (!tail) {
            std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
            return rowscan::cli::EXIT_FAILED;
        }
        found = sauce::find(tail->bytes, tail->file_size);
    }
    std::fputs(sauce::format_warnings(path, found).c_str(), stderr);
    return rowscan::cli::write_to_stdout(
        PROGRAM, "the SAUCE record",
        sauce::describe(path, found) +
            sheet_kind_line(sheet, door.ice, door.attribute.value_or(BUILT_TEXT_ATTRIBUTE)) +
            encoding_line(sheet, door.read_options()) + font_line(sheet) + look_lines(sheet));
}

int run(int argc, char** argv)
{
    Arguments arguments;
    if (const std::optional<int> exit_status = parse_arguments(argc, argv, arguments))
        return *exit_status;
    if (arguments.info_path) {
        arguments.sheet.path = arguments.info_path;
        return print_info(arguments.sheet);
    }

    // A sheet that cannot be shown is told before any window opens; launched from the desktop,
    // where nobody sees stderr, in a box as well (SDL needs no SDL_Init for one).
    const bool box_errors = rowscan::errors_want_a_box(isatty(STDERR_FILENO) != 0);
    rowscan::SheetSource sheets(
        arguments.sheet.read_options(),
        [box_errors](const std::string& text, rowscan::SheetSource::Told told) {
            std::fputs(text.c_str(), stderr);
            if (box_errors && told == rowscan::SheetSource::Told::errors)
                SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, PROGRAM, text.c_str(), nullptr);
        });
    if (arguments.sheet_path && !sheets.open(*arguments.sheet_path, arguments.watch)) {
        return rowscan::cli::EXIT_FAILED;
    }
    std::optional<rowscan::RecordedKeys> record;
    if (arguments.record_keys) {
        // A folder's first sheet is a file to replay on; a zip's member is not.
        if (sheets.stepping() && !sheets.file_path()) {
            std::fprintf(stderr,
                         "rowscan: --record-keys: a zip pack's sheet has no file to replay "
                         "the keys on\n");
            return rowscan::cli::EXIT_FAILED;
        }
        record.emplace(*arguments.record_keys,
                       arguments.sheet_path ? sheets.file_path() : std::nullopt,
                       arguments.sheet.read_options());
        if (const rowscan::cli::Problem problem = record->check()) {
            std::fprintf(stderr, "rowscan: %s\n", problem->c_str());
            return rowscan::cli::EXIT_FAILED;
        }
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
        Window window(sheets, arguments.sheet.attribute.value_or(BUILT_TEXT_ATTRIBUTE));
        if (window.open()) {
            rowscan::RealTimeClock clock(window);
            emu::Pc pc(clock);
            window.attach(pc, clock);
            clock.start();
            if (record) record->start(pc);
            std::optional<emu::ViewerPlace> place;
            for (;;) {
                const std::vector<uint8_t>* buffer = sheets.buffer();
                const std::optional<emu::ColourPlane> colour = sheets.colour();
                emu::ViewerPlace began_at{};
                return_code = emu::run_native_viewer(
                    pc, buffer ? buffer->data() : nullptr, buffer ? buffer->size() : 0, place,
                    &began_at, colour ? &*colour : nullptr, arguments.sheet.attribute);
                // Halted for a new sheet: the next run takes it up where this one was, if it is
                // the same file.
                if (return_code || !sheets.restart_pending()) break;
                if (record) record->stop(true);
                place = sheets.begin_next_run({began_at, emu::viewer_place()});
                window.show_title();
            }
            if (record) record->stop(false);
        } else {
            window_error = SDL_GetError();
        }
    }
    SDL_Quit();
    if (!window_error.empty()) return no_window(window_error);
    if (record) {
        if (const std::optional<std::string> error = record->write()) {
            std::fprintf(stderr, "rowscan: %s: %s\n",
                         rowscan::files::printable_name(*arguments.record_keys).c_str(),
                         error->c_str());
            return rowscan::cli::EXIT_FAILED;
        }
    }

    if (pending_signal != 0) return EXIT_SIGNAL_BASE + pending_signal;
    return return_code ? *return_code : 1;
}

}  // namespace

// The end of memory is told as such; what else can throw out of here is a logic error (a second
// native run, a sheet over 64 KiB that the reader has already refused), and ending the program
// on it is right.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv)
{
    return rowscan::cli::run_main(PROGRAM, [&] { return run(argc, argv); });
}
