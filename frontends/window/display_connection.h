// SPDX-License-Identifier: MIT
// The display server connection behind an SDL window, where SDL lets it be seen (X11). Waiting
// on its socket costs one system call; asking SDL whether events came costs dozens.
#pragma once

struct SDL_Window;

namespace rowscan {

class DisplayConnection {
public:
    // Nothing usable (fd() < 0) unless the window is on X11.
    static DisplayConnection of(SDL_Window* window);

    // The socket to wait on; -1 if there is none to wait on.
    int fd() const { return fd_; }
    // Events already read from the socket and queued in the client library, which a wait on
    // the socket would not see.
    bool events_queued() const;
    // The window's size as the display server has it; false where that cannot be asked.
    bool window_size(SDL_Window* window, int* w, int* h) const;

private:
    int fd_ = -1;
    void* display_ = nullptr;
};

}  // namespace rowscan
