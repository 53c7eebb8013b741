// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/XcbConnection.h"

#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace stayvane {

std::unique_ptr<XcbConnection> XcbConnection::open()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !name[0])
        return nullptr;
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(name, &screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && roots.rem; ++i)
        xcb_screen_next(&roots);
    if (!roots.rem) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<XcbConnection>(new XcbConnection(connection, roots.data->root));
}

XcbConnection::~XcbConnection()
{
    xcb_disconnect(m_connection);
}

void XcbConnection::internAtoms(const char* const* names, uint32_t* atoms, std::size_t count) const
{
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        cookies.push_back(xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(names[i])), names[i]));
    for (std::size_t i = 0; i < count; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookies[i], nullptr);
        atoms[i] = reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
        std::free(reply);
    }
}

} // namespace stayvane
