// SPDX-License-Identifier: MIT
#include "frontends/window/display_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace rowscan {

DisplayConnection DisplayConnection::of(SDL_Window* window)
{
    DisplayConnection connection;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL checks this version to learn which layout of the struct the caller was built with, so it
    // must be filled in before the query.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.display) {
        // Borrowed from SDL, which owns the connection, so nothing here closes it. The socket is
        // set along with it, and both keep their defaults on any other window.
        connection.display_ = info.info.x11.display;
        connection.fd_ = ConnectionNumber(info.info.x11.display);
    }
#else
    (void)window;
#endif
    return connection;
}

bool DisplayConnection::events_queued() const
{
#if defined(SDL_VIDEO_DRIVER_X11)
    // Xlib's own queue length, read without a call into Xlib.
    return display_ && QLength(static_cast<Display*>(display_)) > 0;
#else
    return false;
#endif
}

// Asks the server itself, which costs a round trip; w and h are written only on success.
bool DisplayConnection::window_size(SDL_Window* window, int* w, int* h) const
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!display_) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // The window handle is looked up on each call, not kept with the connection.
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(static_cast<Display*>(display_), info.info.x11.window, &attributes))
        return false;
    *w = attributes.width;
    *h = attributes.height;
    return true;
#else
    (void)window;
    (void)w;
    (void)h;
    return false;
#endif
}

}  // namespace rowscan
