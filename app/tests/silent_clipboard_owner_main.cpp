// Another program that holds the X server's CLIPBOARD and does not answer,
// as a hung program does, for the clipboard's window test. Says "silent" on
// its standard output once it owns the clipboard; then reads no request at
// all, or with "types" answers the list of its types (one picture,
// image/png) and never the picture, or with "dribble" answers the list and
// starts the picture as a long answer (INCR) whose pieces, one byte each,
// come every 200 ms for ever. Ends when ended, when its parent ends, or
// after ten minutes.
//   silent_clipboard_owner [types|dribble]
#include <sys/prctl.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

}  // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::alarm(600);
    const bool dribbles = argc > 1 && std::strcmp(argv[1], "dribble") == 0;
    const bool answersTypes = dribbles || (argc > 1 && std::strcmp(argv[1], "types") == 0);
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "silent_clipboard_owner: no X server\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, 0, window, screens.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = Atom(c, "CLIPBOARD");
    const xcb_atom_t targets = Atom(c, "TARGETS");
    const xcb_atom_t png = Atom(c, "image/png");
    const xcb_atom_t incr = Atom(c, "INCR");
    // The long answer's window and property, once started.
    xcb_window_t reader = XCB_NONE;
    xcb_atom_t readerProperty = XCB_NONE;
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    if (!owns) {
        std::fprintf(stderr, "silent_clipboard_owner: the clipboard was not taken\n");
        return 1;
    }
    std::printf("silent\n");
    std::fflush(stdout);
    if (!answersTypes) {
        // Hung: the requests wait in the server for good.
        for (;;) ::pause();
    }
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const std::uint8_t kind = event->response_type & 0x7F;
        if (kind == XCB_SELECTION_CLEAR) return 0;
        if (kind == XCB_PROPERTY_NOTIFY) {
            // The reader took the last piece: the next, slowly.
            const auto* n = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (n->window == reader && n->atom == readerProperty && n->state == XCB_PROPERTY_DELETE) {
                ::usleep(200000);
                const std::uint8_t piece = 0x89;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, reader, readerProperty, png, 8, 1, &piece);
                xcb_flush(c);
            }
        }
        if (kind == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
            const bool slowPicture = dribbles && request->target == png;
            if (request->target == targets || slowPicture) {
                if (slowPicture) {
                    reader = request->requestor;
                    readerProperty = request->property;
                    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(c, reader, XCB_CW_EVENT_MASK, &mask);
                    const std::uint32_t size = 1 << 20;
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, reader, readerProperty, incr, 32, 1, &size);
                } else {
                    const xcb_atom_t offered[] = {targets, png};
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                        XCB_ATOM_ATOM, 32, 2, offered);
                }
                xcb_selection_notify_event_t notify{};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.time = request->time;
                notify.requestor = request->requestor;
                notify.selection = request->selection;
                notify.target = request->target;
                notify.property = request->property;
                xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
                xcb_flush(c);
            }
            // Otherwise the picture itself is never answered.
        }
        std::free(event);
    }
    return 0;
}
