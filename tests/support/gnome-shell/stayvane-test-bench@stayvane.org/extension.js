// SPDX-License-Identifier: GPL-3.0-or-later
// Test sessions only: unsafe mode opens org.gnome.Shell.Introspect.GetWindows to any
// client of the private bus, so that tests can see which windows the shell shows.
/* exported init */

class Extension {
    enable() {
        global.context.unsafe_mode = true;
    }

    disable() {
        global.context.unsafe_mode = false;
    }
}

function init() {
    return new Extension();
}
