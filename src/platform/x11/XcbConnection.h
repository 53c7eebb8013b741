// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace stayvane {

// A connection of our own to the X server named by $DISPLAY through xcb, for a reader that
// takes events as they come: xcb hands out every event it has read, in order, whatever
// requests are still waiting for their replies. Absent where no X server answers.
class XcbConnection
{
public:
    static std::unique_ptr<XcbConnection> open();
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return m_connection; }
    uint32_t rootWindow() const { return m_root; }
    // Every name's atom, asked for together: one round trip.
    template <std::size_t count>
    void internAtoms(const char* const (&names)[count], uint32_t (&atoms)[count]) const
    {
        internAtoms(names, atoms, count);
    }

private:
    XcbConnection(xcb_connection_t* connection, uint32_t root) : m_connection(connection), m_root(root) {}
    void internAtoms(const char* const* names, uint32_t* atoms, std::size_t count) const;

    xcb_connection_t* m_connection;
    uint32_t m_root;
};

} // namespace stayvane
