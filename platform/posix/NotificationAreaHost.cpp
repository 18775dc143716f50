#include "platform/NotificationAreaHost.h"

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

// An XEmbed tray host owns the selection _NET_SYSTEM_TRAY_S<screen> (System Tray Protocol): the icon goes
// to the window that owns it. Qt puts the program's windows on the display's default screen, which is
// screen 0 on every desktop the program runs on.

namespace briefwart::platform {

namespace {

struct FreeReply
{
    void operator()(void* reply) const noexcept { std::free(reply); }
};

} // namespace

bool windowSystemTrayHosted()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr)
        return false;
    xcb_connection_t* connection = x11->connection();
    static constexpr char kSelection[] = "_NET_SYSTEM_TRAY_S0";
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kSelection - 1, kSelection), nullptr));
    if (!atom)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeReply> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace briefwart::platform
