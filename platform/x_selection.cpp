/*
 * Reads another client's CLIPBOARD content over a private XCB connection, one question at a time,
 * blocking only inside Wait. Connect opens the connection, interns the atoms and creates a watcher
 * window, which it subscribes to owner changes when XFixes answers its version query; Sync reads
 * the owner and a change counter. Ask creates a fresh input-only requestor window and sends
 * ConvertSelection. Each later Pump drains the event queue into Handle, which routes
 * SelectionNotify to Notified and PropertyNotify to PieceCame, both keyed to the current requestor
 * and phase. Finish records the answer and destroys the requestor; Pump gives up on a broken
 * connection or on an owner silent past the bound.
 */
#include "platform/x_selection.h"

#include <poll.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// The property of the requestor windows the owners write their answers to.
constexpr char kAnswerProperty[] = "MARROWBY3_SELECTION";

// Replies from xcb are allocated with malloc and belong to the caller, so every XReply releases
// them with free.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XReply = std::unique_ptr<T, FreeReply>;

}  // namespace

struct XSelection::State {
    // Owned connection that the destructor disconnects, so an early return in Connect that drops
    // the State also closes it.
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clipboard = 0;
    xcb_atom_t incr = 0;
    xcb_atom_t property = 0;
    bool fixes = false;
    // First event code of XFixes on this connection; its selection event arrives as this base plus
    // the extension's event number.
    std::uint8_t fixesEvent = 0;
    xcb_window_t watcher = 0;
    // Changes of the clipboard's owner the server told of (XFixes), or seen
    // as a new owner window without it.
    std::uint64_t changes = 0;
    // Owner seen by the last Sync; compared only when XFixes is missing.
    xcb_window_t lastOwner = XCB_NONE;

    // The one question.
    enum class Phase { Idle, Notify, Incremental, Done } phase = Phase::Idle;
    Answer answer = Answer::None;
    // Window of the current question; events naming another window come from an earlier question
    // and are ignored.
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t type = XCB_NONE;
    std::vector<std::uint8_t> bytes;
    int bits = 8;
    std::size_t max = 0;
    std::chrono::milliseconds silence{2000};
    // Time of the asking or of the owner's last notify or piece; silence is measured from here.
    Clock::time_point heard;

    ~State() {
        if (c) xcb_disconnect(c);
    }

    bool Broken() const { return xcb_connection_has_error(c) != 0; }

    // A 1x1 input-only child of the root that selects PropertyChange, so pieces written to it
    // raise PropertyNotify events.
    xcb_window_t NewWindow() {
        const xcb_window_t w = xcb_generate_id(c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, 0, w, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &mask);
        return w;
    }

    // Blocks for the reply; the length is capped at 0xFFFF because the request holds it in 16
    // bits. Any failure gives XCB_NONE.
    xcb_atom_t Intern(const std::string& name) {
        XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xFFFF)), name.data()),
            nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    // Reads at most longs 32-bit units of the answer property from offset 0; remove deletes it
    // once read whole, which in INCR asks the owner for the next piece.
    XReply<xcb_get_property_reply_t> Property(bool remove, std::uint32_t longs) {
        return XReply<xcb_get_property_reply_t>(xcb_get_property_reply(
            c, xcb_get_property(c, remove ? 1 : 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs),
            nullptr));
    }

    // After the requestor is destroyed, late events of this question fail the requestor match;
    // nothing is sent on a broken connection.
    void Finish(Answer a) {
        answer = a;
        phase = Phase::Done;
        if (requestor != XCB_NONE && !Broken()) {
            xcb_destroy_window(c, requestor);
            xcb_flush(c);
        }
        requestor = XCB_NONE;
    }

    // The owner's SelectionNotify: the whole answer in the property, the
    // start of a long one (INCR) or a refusal.
    void Notified(const xcb_selection_notify_event_t& n) {
        // Events for another window or target, or outside the Notify phase, are stale and dropped.
        if (phase != Phase::Notify || n.requestor != requestor || n.selection != clipboard || n.target != type) return;
        heard = Clock::now();
        if (n.property == XCB_NONE) return Finish(Answer::Refused);
        // A zero-length read transfers nothing but returns the type and, in bytes_after, the full
        // size.
        XReply<xcb_get_property_reply_t> head = Property(false, 0);
        if (!head || head->type == XCB_NONE) return Finish(Answer::Refused);
        if (head->type == incr) {
            // Deleting the property asks for the first piece.
            xcb_delete_property(c, requestor, property);
            xcb_flush(c);
            bytes.clear();
            phase = Phase::Incremental;
            return;
        }
        const std::size_t total = head->bytes_after;
        if (total > max) return Finish(Answer::TooLarge);
        // The unit count rounds up: 10 bytes ask for (10+3)/4 = 3 units, enough to read all of it
        // and delete the property.
        XReply<xcb_get_property_reply_t> whole = Property(true, static_cast<std::uint32_t>((total + 3) / 4));
        if (!whole) return Finish(Answer::Refused);
        const int length = xcb_get_property_value_length(whole.get());
        // Bytes left after the read mean the property grew since its size was taken.
        if (whole->bytes_after != 0 || length < 0 || std::size_t(length) > max) return Finish(Answer::TooLarge);
        const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(whole.get()));
        bytes.assign(value, value + length);
        bits = whole->format;
        Finish(Answer::Given);
    }

    // A piece of a long answer; an empty one ends it.
    void PieceCame(const xcb_property_notify_event_t& n) {
        // Only new values count: the deletions made here also raise PropertyNotify, with the
        // delete state.
        if (phase != Phase::Incremental || n.window != requestor || n.atom != property ||
            n.state != XCB_PROPERTY_NEW_VALUE)
            return;
        heard = Clock::now();
        const std::size_t room = max - std::min(max, bytes.size());
        // One unit beyond room lets an oversized piece show up as too long instead of being cut:
        // with max 100 and 96 held, room is 4 and 2 units are read, so a 5-byte piece gives
        // TooLarge. The cap keeps units times four within 32 bits.
        const std::uint32_t longs = static_cast<std::uint32_t>(std::min<std::size_t>(room / 4 + 1, 0x3FFFFFFF));
        XReply<xcb_get_property_reply_t> piece = Property(true, longs);
        xcb_flush(c);
        if (!piece) return Finish(Answer::Refused);
        const int length = xcb_get_property_value_length(piece.get());
        if (length < 0) return Finish(Answer::Refused);
        // An empty piece with nothing after it is the owner's end marker.
        if (length == 0 && piece->bytes_after == 0) return Finish(Answer::Given);
        if (piece->bytes_after != 0 || std::size_t(length) > room) return Finish(Answer::TooLarge);
        const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(piece.get()));
        bytes.insert(bytes.end(), value, value + length);
        bits = piece->format;
    }

    void Handle(const xcb_generic_event_t& e) {
        // The top bit marks an event another client sent with SendEvent, as owners send
        // SelectionNotify, so it is masked off before matching.
        const std::uint8_t kind = e.response_type & 0x7F;
        if (fixes && kind == fixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto& n = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(e);
            // A new owner, a destroyed owner window or a closed owner client each count as one
            // change.
            if (n.selection == clipboard) ++changes;
        } else if (kind == XCB_SELECTION_NOTIFY) {
            Notified(reinterpret_cast<const xcb_selection_notify_event_t&>(e));
        } else if (kind == XCB_PROPERTY_NOTIFY) {
            PieceCame(reinterpret_cast<const xcb_property_notify_event_t&>(e));
        }
        // Errors (kind 0) of requests whose answers are not awaited, and
        // everything else, pass.
    }

    void Pump() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            Handle(*e);
            std::free(e);
        }
        // Timeouts apply only while a question is in flight.
        if (answer != Answer::Waiting) return;
        if (Broken()) {
            Finish(Answer::Lost);
        } else if (Clock::now() - heard > silence) {
            Finish(Answer::Silent);
        }
    }
};

XSelection::XSelection(std::unique_ptr<State> state) : s_(std::move(state)) {}

XSelection::~XSelection() = default;

std::unique_ptr<XSelection> XSelection::Connect() {
    int screenNumber = 0;
    auto s = std::make_unique<State>();
    // A null display name uses DISPLAY; screenNumber receives its screen, whose root is found by
    // walking the setup's list.
    s->c = xcb_connect(nullptr, &screenNumber);
    if (!s->c || s->Broken()) return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(s->c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem <= 0 || !screens.data) return nullptr;
    s->root = screens.data->root;
    s->clipboard = s->Intern("CLIPBOARD");
    s->incr = s->Intern("INCR");
    s->property = s->Intern(kAnswerProperty);
    if (s->clipboard == XCB_NONE || s->incr == XCB_NONE || s->property == XCB_NONE) return nullptr;
    s->watcher = s->NewWindow();
    // The server tells of every new owner, and of an owner that takes the
    // clipboard again with new content, which no owner query shows.
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(s->c, &xcb_xfixes_id);
    // XFixes needs a version query before its other requests, so its events are used only when
    // that query answers.
    if (fixes && fixes->present) {
        XReply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(s->c, xcb_xfixes_query_version(s->c, 1, 0), nullptr));
        if (version) {
            s->fixes = true;
            s->fixesEvent = fixes->first_event;
            xcb_xfixes_select_selection_input(s->c, s->watcher, s->clipboard,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        }
    }
    xcb_flush(s->c);
    if (s->Broken()) return nullptr;
    std::unique_ptr<XSelection> x(new XSelection(std::move(s)));
    std::uint64_t first = 0;
    // Seeds lastOwner, so without XFixes later Syncs compare against the owner at connection time.
    x->Sync(first);
    return x;
}

void XSelection::Pump() { s_->Pump(); }

bool XSelection::Sync(std::uint64_t& generation) {
    State& s = *s_;
    // Blocks on the owner reply; on a broken connection nothing is asked and the owner counts as
    // None.
    XReply<xcb_get_selection_owner_reply_t> reply(
        s.Broken() ? nullptr
                   : xcb_get_selection_owner_reply(s.c, xcb_get_selection_owner(s.c, s.clipboard), nullptr));
    // What the server sent before its answer is read now.
    Pump();
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    // Without XFixes only a different owner window counts, so an owner that takes the clipboard
    // again with new content is not seen.
    if (!s.fixes && owner != s.lastOwner) ++s.changes;
    s.lastOwner = owner;
    generation = s.changes;
    return owner != XCB_NONE;
}

void XSelection::Ask(const std::string& type, std::size_t maxBytes, std::chrono::milliseconds silence) {
    // Ends any earlier question first, destroying its requestor.
    Drop();
    State& s = *s_;
    s.max = maxBytes;
    s.silence = silence;
    s.heard = Clock::now();
    s.answer = Answer::Waiting;
    s.phase = State::Phase::Notify;
    s.type = s.Broken() ? XCB_NONE : s.Intern(type);
    // An unresolvable type gives Lost without asking; requestor is still None, so Finish destroys
    // nothing.
    if (s.type == XCB_NONE) return s.Finish(Answer::Lost);
    s.requestor = s.NewWindow();
    xcb_convert_selection(s.c, s.requestor, s.clipboard, s.type, s.property, XCB_CURRENT_TIME);
    xcb_flush(s.c);
}

XSelection::Answer XSelection::Poll() {
    Pump();
    return s_->answer;
}

XSelection::Answer XSelection::Wait(const std::function<bool()>& stop) {
    State& s = *s_;
    for (;;) {
        Pump();
        if (s.answer != Answer::Waiting) return s.answer;
        if (stop && stop()) {
            s.Finish(Answer::Stopped);
            return s.answer;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(s.heard + s.silence - Clock::now());
        // Sleeps until the server sends data or the bound passes, one millisecond past it so the
        // next Pump sees the expiry, but at most 50 ms with stop and 1000 ms without; 300 ms left
        // with stop gives 50.
        pollfd fd{xcb_get_file_descriptor(s.c), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::clamp<std::int64_t>(left.count() + 1, 1, stop ? 50 : 1000)));
    }
}

std::vector<std::uint8_t> XSelection::TakeBytes() { return std::move(s_->bytes); }

int XSelection::ItemBits() const { return s_->bits; }

void XSelection::Drop() {
    State& s = *s_;
    // Only an in-flight question needs Finish to destroy its requestor; the answer is reset either
    // way.
    if (s.phase == State::Phase::Notify || s.phase == State::Phase::Incremental) s.Finish(Answer::None);
    s.phase = State::Phase::Idle;
    s.answer = Answer::None;
    s.bytes.clear();
}

std::vector<std::string> XSelection::AtomNames(const std::vector<std::uint8_t>& atoms, std::size_t limit) {
    State& s = *s_;
    std::vector<std::string> names;
    if (s.Broken()) return names;
    // Atoms are 32-bit items in host order; a trailing partial item is ignored and at most limit
    // are read.
    const std::size_t count = std::min(atoms.size() / 4, limit);
    std::vector<xcb_get_atom_name_cookie_t> asked;
    asked.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        xcb_atom_t atom = 0;
        std::memcpy(&atom, atoms.data() + 4 * i, 4);
        // None atoms are skipped, so fewer names can come back. All requests go out before any
        // reply is read, costing one round trip.
        if (atom != XCB_NONE) asked.push_back(xcb_get_atom_name(s.c, atom));
    }
    for (const xcb_get_atom_name_cookie_t& cookie : asked) {
        XReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(s.c, cookie, nullptr));
        if (!reply) continue;
        names.emplace_back(xcb_get_atom_name_name(reply.get()),
                           static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
    }
    // Drains the errors of failed lookups and any events that arrived meanwhile.
    Pump();
    return names;
}

}  // namespace platform
