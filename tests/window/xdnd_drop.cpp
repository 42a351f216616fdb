// SPDX-License-Identifier: MIT
// Drops a file on a window the way a file manager does: the source side of the XDND protocol
// (enter, position, drop, then the file's URI handed over as the XdndSelection), so the window's
// own drop handling is what gets tested.
// usage: xdnd_drop WINDOW_ID FILE
// Exits 0 once the window has said it is finished with the drop, 1 if it refused it or went quiet.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Plays out the exchange from one event loop in main. Before the loop, main builds the URI,
// creates a window to act as source, makes it owner of the selection, then sends enter and
// position. From there the target's events set the pace: an accepting status triggers the drop, a
// selection request is answered with the URI, and a finished message ends the run. Messages carry
// the source window's id so the target knows where to reply. The wait for each event is bounded,
// so a silent target cannot hang the test.
constexpr long XDND_VERSION = 5;
constexpr int QUIET_LIMIT_MS = 5000;

// file:// and the path, with every byte outside the unreserved set percent-encoded.
std::string file_uri(const std::string& path)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15 as an index into HEX. A
    // space (0x20) becomes %20 and the byte 0xC3 becomes %C3.
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 0xF];
        }
    }
    // Lines of a text/uri-list end in CR LF, even when there is just one.
    return uri + "\r\n";
}

struct Atoms {
    Atom enter, position, status, drop, finished, selection, action_copy, uri_list;
};

void send_message(Display* display, Window target, Atom type, long l0, long l1, long l2, long l3,
                  long l4)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    // With an empty event mask the server delivers the event to the client that created the target
    // window, whatever events that client selected.
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// The next event, or false after QUIET_LIMIT_MS without one.
bool next_event(Display* display, XEvent* event)
{
    // The deadline is fixed once per call, so wakeups of poll that bring no complete event do not
    // extend it. Each new call starts a fresh one.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(QUIET_LIMIT_MS);
    // XPending comes before poll because Xlib may already have read events into its own queue; the
    // socket would then look idle and poll would wait for nothing.
    while (!XPending(display)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
    XNextEvent(display, event);
    return true;
}

// Hands the URI over when the window asks for the selection.
void answer_selection_request(Display* display, const XSelectionRequestEvent& request,
                              const Atoms& atoms, const std::string& uri)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None tells the requestor that the conversion was refused. It stays so for targets other than
    // the URI list.
    reply.xselection.property = None;
    if (request.target == atoms.uri_list && request.property != None) {
        // The data must be in the property before the notification goes out, since the requestor
        // reads it on receiving that event.
        XChangeProperty(display, request.requestor, request.property, atoms.uri_list, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(uri.data()),
                        static_cast<int>(uri.size()));
        reply.xselection.property = request.property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: xdnd_drop WINDOW_ID FILE\n");
        return 2;
    }
    // Base 0 accepts the id in hexadecimal with 0x as well as in decimal.
    const Window target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    char absolute[PATH_MAX];
    std::string path = argv[2];
    if (path[0] != '/' && getcwd(absolute, sizeof absolute))
        path = std::string(absolute) + "/" + path;
    const std::string uri = file_uri(path);

    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr),
                                                                 XCloseDisplay);
    Display* display = connection.get();
    if (!display) {
        std::fprintf(stderr, "xdnd_drop: cannot open the display\n");
        return 1;
    }
    // The initialisers are positional, so their order must match the fields of Atoms.
    const Atoms atoms{
        XInternAtom(display, "XdndEnter", False),      XInternAtom(display, "XdndPosition", False),
        XInternAtom(display, "XdndStatus", False),     XInternAtom(display, "XdndDrop", False),
        XInternAtom(display, "XdndFinished", False),   XInternAtom(display, "XdndSelection", False),
        XInternAtom(display, "XdndActionCopy", False), XInternAtom(display, "text/uri-list", False),
    };
    // Never mapped; it serves only as the owner of the selection and the address for replies.
    const Window source =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);

    // The pointer over the window's middle, in root coordinates.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, target, &attributes);
    int root_x = 0, root_y = 0;
    Window child = 0;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2,
                          attributes.height / 2, &root_x, &root_y, &child);

    // The version sits in the top byte of the second value. Its lowest bit stays clear, which says
    // that the types offered are all in the three values that follow.
    send_message(display, target, atoms.enter, static_cast<long>(source), XDND_VERSION << 24,
                 static_cast<long>(atoms.uri_list), None, None);
    // The root position is packed as x in the high 16 bits and y in the low 16: 500, 350 gives
    // 32768350.
    send_message(display, target, atoms.position, static_cast<long>(source), 0,
                 (root_x << 16) | root_y, CurrentTime, static_cast<long>(atoms.action_copy));

    bool dropped = false;
    XEvent event;
    while (next_event(display, &event)) {
        if (event.type == SelectionRequest) {
            answer_selection_request(display, event.xselectionrequest, atoms, uri);
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.status &&
                   !dropped) {
            // Bit 0 of the status is the target's acceptance.
            if (!(event.xclient.data.l[1] & 1)) {
                std::fprintf(stderr, "xdnd_drop: the window does not take the file\n");
                return 1;
            }
            send_message(display, target, atoms.drop, static_cast<long>(source), 0, CurrentTime, 0,
                         0);
            // Further status messages are ignored from here on, so the drop is sent once.
            dropped = true;
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
            return 0;
        }
    }
    std::fprintf(stderr, "xdnd_drop: no answer from the window (%s)\n",
                 dropped ? "after the drop" : "to the position");
    return 1;
}
