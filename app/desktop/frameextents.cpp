/*
 * Asks the X11 window manager, through XCB, for the frame it draws around a top-level window.
 * native() turns the widget into a connection and window id. atoms() caches the three EWMH atoms
 * per connection. readExtents() turns the published property into margins. For a window not yet
 * mapped, beforeShowing() checks _NET_SUPPORTED, sends _NET_REQUEST_FRAME_EXTENTS to the root
 * window and polls for the answer. Without XCB both entry points return nothing.
 */
#include "app/desktop/frameextents.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef PELMORA_HAVE_XCB
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#endif

namespace FrameExtents {

#ifdef PELMORA_HAVE_XCB

namespace {

// XCB replies are allocated with malloc and must be released with free; a failed request gives a
// null reply.
template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    // The atom is created if it does not exist yet, so XCB_ATOM_NONE comes only from a failed
    // reply. native() then treats the window manager as telling nothing.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The atoms, asked of the server once per connection.
struct Atoms
{
    xcb_atom_t supported = XCB_ATOM_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    xcb_atom_t requestFrameExtents = XCB_ATOM_NONE;
};

const Atoms &atoms(xcb_connection_t *connection)
{
    // The atoms are interned again only when the connection pointer changes; later calls on the
    // same connection cost no round trip.
    static xcb_connection_t *of = nullptr;
    static Atoms known;
    if (of != connection) {
        of = connection;
        known.supported = internAtom(connection, "_NET_SUPPORTED");
        known.frameExtents = internAtom(connection, "_NET_FRAME_EXTENTS");
        known.requestFrameExtents = internAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    }
    return known;
}

// The four CARDINALs of _NET_FRAME_EXTENTS: left, right, top, bottom.
std::optional<QMargins> readExtents(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t extents)
{
    // The length is four 32-bit units, so a longer property is cut to its first four values.
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, false, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr),
        &std::free);
    // Anything but exactly four 32-bit CARDINALs (16 bytes), including a missing property, counts
    // as not known.
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32
        || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto *value = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    // The property order is left, right, top, bottom, but QMargins takes left, top, right, bottom.
    // For example, {4, 4, 24, 4} becomes left 4, top 24, right 4, bottom 4.
    return QMargins(int(value[0]), int(value[2]), int(value[1]), int(value[3]));
}

// Whether the window manager lists the atom in _NET_SUPPORTED on the root.
bool supported(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t wanted)
{
    const xcb_atom_t list = atoms(connection).supported;
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, false, root, list, XCB_ATOM_ATOM, 0, 4096), nullptr),
        &std::free);
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    // The value length is in bytes here, so it is divided by four to count the atoms.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == wanted)
            return true;
    return false;
}

struct Native
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
};

// The X11 connection and the window's native id; creates the native window
// (not mapped) when it does not exist yet.
std::optional<Native> native(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || atoms(connection).frameExtents == XCB_ATOM_NONE)
        return std::nullopt;
    return Native{connection, xcb_window_t(window->winId())};
}

// VIEWABLE means the window and all its ancestors are mapped. Only then has the window manager
// taken the window and set its frame.
bool viewable(const Native &x)
{
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x.connection, xcb_get_window_attributes(x.connection, x.window), nullptr),
        &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

std::optional<QMargins> beforeShowing(QWidget *window)
{
    const std::optional<Native> x = native(window);
    if (!x)
        return std::nullopt;
    const Atoms &atom = atoms(x->connection);
    // A window that is already mapped has a managed frame, so it is read without a request.
    if (viewable(*x))
        return readExtents(x->connection, x->window, atom.frameExtents);

    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x->connection, xcb_query_tree(x->connection, x->window), nullptr), &std::free);
    if (!tree || atom.requestFrameExtents == XCB_ATOM_NONE
        || !supported(x->connection, tree->root, atom.requestFrameExtents))
        return std::nullopt;

    // The stale value is deleted first so the polling below cannot mistake it for the answer.
    xcb_delete_property(x->connection, x->window, atom.frameExtents);
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = x->window;
    message.type = atom.requestFrameExtents;
    // A client message to the root window needs these two masks for the window manager to receive
    // it.
    xcb_send_event(x->connection, false, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    // The flush sends the deletion and the request before the first read.
    xcb_flush(x->connection);

    // The window manager answers by setting the property, usually within a
    // few milliseconds; a busy one gets a quarter of a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    // Each readExtents() call is a round trip, so the server has handled the request before the
    // property is read. With 2 ms sleeps, the loop runs roughly a hundred times at most. The
    // do-while reads at least once even if the deadline has already passed.
    do {
        if (std::optional<QMargins> answer = readExtents(x->connection, x->window, atom.frameExtents))
            return answer;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::optional<QMargins> onScreen(QWidget *window)
{
    const std::optional<Native> x = native(window);
    // An unmapped window gives nothing here, even if it still holds a value from an earlier
    // showing.
    if (!x || !viewable(*x))
        return std::nullopt;
    return readExtents(x->connection, x->window, atoms(x->connection).frameExtents);
}

#else

std::optional<QMargins> beforeShowing(QWidget *)
{
    return std::nullopt;
}

std::optional<QMargins> onScreen(QWidget *)
{
    return std::nullopt;
}

#endif

} // namespace FrameExtents
