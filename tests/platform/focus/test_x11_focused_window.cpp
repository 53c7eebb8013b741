// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/focus/X11FocusedWindow.h"
#include "services/FullscreenWatcher.h"

#include <QProcess>
#include <QTest>
#include <QWidget>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace stayvane;

namespace {

// What a window manager does for the focused window, from a connection of its own: the
// properties of the root window and of the client windows.
class WindowManagerStandIn
{
public:
    WindowManagerStandIn() : m_display(XOpenDisplay(nullptr)) {}
    ~WindowManagerStandIn()
    {
        XDeleteProperty(m_display, root(), atom("_NET_ACTIVE_WINDOW"));
        XCloseDisplay(m_display);
    }
    bool isConnected() const { return m_display != nullptr; }

    Window createWindow(const char* instance, const char* windowClass)
    {
        const Window window = XCreateSimpleWindow(m_display, root(), 0, 0, 100, 100, 0, 0, 0);
        if (windowClass) {
            XClassHint hint{const_cast<char*>(instance), const_cast<char*>(windowClass)};
            XSetClassHint(m_display, window, &hint);
        }
        XMapWindow(m_display, window);
        XSync(m_display, False);
        return window;
    }
    void destroyWindow(Window window)
    {
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }
    void setTitle(Window window, const QString& title)
    {
        const QByteArray utf8 = title.toUtf8();
        XChangeProperty(m_display, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
        XSync(m_display, False);
    }
    void setFullscreen(Window window, bool on)
    {
        const Atom states[] = {atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_FULLSCREEN")};
        XChangeProperty(m_display, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states), on ? 2 : 1);
        XSync(m_display, False);
    }
    void activate(Window window)
    {
        const long value = long(window);
        XChangeProperty(m_display, root(), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(m_display, False);
    }

private:
    Window root() const { return DefaultRootWindow(m_display); }
    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    Display* m_display;
};

} // namespace

class X11FocusedWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsTheFocusedWindowThroughPropertyEvents()
    {
        WindowManagerStandIn manager;
        QVERIFY(manager.isConnected());
        const Window film = manager.createWindow("totem", "Totem");
        const Window slides = manager.createWindow(nullptr, nullptr);
        manager.setTitle(slides, QStringLiteral("Slides — Impress"));
        manager.setFullscreen(film, true);

        X11FocusedWindow focus;
        QCOMPARE(focus.support(), FocusSupport::supported);
        FullscreenWatcher watcher(focus);
        watcher.setEnabled(true);
        QVERIFY(watcher.isEnabled());
        QVERIFY(!watcher.isHolding()); // no window has the focus yet

        manager.activate(film);
        QTRY_COMPARE(watcher.holdingLabel(), QStringLiteral("Totem is fullscreen"));
        manager.setFullscreen(film, false);
        QTRY_VERIFY(!watcher.isHolding());
        manager.setFullscreen(film, true);
        QTRY_VERIFY(watcher.isHolding());

        // Without a class the title names it.
        manager.activate(slides);
        QTRY_VERIFY(!watcher.isHolding());
        manager.setFullscreen(slides, true);
        QTRY_COMPARE(watcher.holdingLabel(), QStringLiteral("Slides — Impress is fullscreen"));

        manager.setTitle(slides, QStringLiteral("Slides"));
        QTRY_COMPARE(watcher.holdingLabel(), QStringLiteral("Slides is fullscreen"));

        // The focused window going away ends the hold.
        manager.destroyWindow(slides);
        QTRY_VERIFY(!watcher.isHolding());

        watcher.setEnabled(false);
        manager.activate(film);
        QVERIFY(!watcher.isHolding());
        manager.destroyWindow(film);
    }

    // xprop, as a user or script would run it, stores the active window as a CARDINAL.
    void followsPropertiesSetWithXprop()
    {
        WindowManagerStandIn manager;
        const Window film = manager.createWindow("totem", "Totem");
        X11FocusedWindow focus;
        FullscreenWatcher watcher(focus);
        watcher.setEnabled(true);
        const QString id = QString::number(film);
        QCOMPARE(QProcess::execute("xprop", {"-id", id, "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE",
                                             "_NET_WM_STATE_FULLSCREEN"}),
                 0);
        QCOMPARE(QProcess::execute(
                     "xprop", {"-root", "-f", "_NET_ACTIVE_WINDOW", "32x", "-set", "_NET_ACTIVE_WINDOW", id}),
                 0);
        QTRY_COMPARE(watcher.holdingLabel(), QStringLiteral("Totem is fullscreen"));
        QCOMPARE(QProcess::execute("xprop", {"-id", id, "-remove", "_NET_WM_STATE"}), 0);
        QTRY_VERIFY(!watcher.isHolding());
        manager.destroyWindow(film);
    }

    // Opening the panel over a film: our own window (Qt names our process on it) takes the
    // focus, and the film still counts until another program's window has it.
    void ourOwnWindowKeepsTheWindowBefore()
    {
        WindowManagerStandIn manager;
        const Window film = manager.createWindow("totem", "Totem");
        const Window player = manager.createWindow("mpv", "mpv");
        manager.setFullscreen(film, true);
        manager.setFullscreen(player, true);
        QWidget panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        X11FocusedWindow observer;
        QList<FocusedWindow> reports;
        observer.start([&](const FocusedWindow& window) { reports.append(window); });
        X11FocusedWindow focus;
        FullscreenWatcher watcher(focus);
        QStringList labels;
        connect(
            &watcher, &ObservableObject::willChange, this, [&] { labels.append(watcher.holdingLabel()); },
            Qt::QueuedConnection);
        watcher.setEnabled(true);

        manager.activate(film);
        QTRY_COMPARE(watcher.holdingLabel(), QStringLiteral("Totem is fullscreen"));
        QVERIFY(!reports.last().isOwn);
        labels.clear();
        manager.activate(panel.winId());
        QTRY_VERIFY(reports.last().isOwn);
        // The next window of another program is the row's first change since the film.
        manager.activate(player);
        QTRY_COMPARE(watcher.holdingLabel(), QStringLiteral("mpv is fullscreen"));
        QTRY_COMPARE(labels, QStringList{QStringLiteral("mpv is fullscreen")});
        observer.stop();
        manager.destroyWindow(film);
        manager.destroyWindow(player);
    }

    // A window manager may name a window that is already gone: the X error is caught.
    void aVanishedWindowIsNotFullscreen()
    {
        WindowManagerStandIn manager;
        const Window film = manager.createWindow("totem", "Totem");
        manager.setFullscreen(film, true);
        manager.destroyWindow(film);
        manager.activate(film);

        X11FocusedWindow focus;
        QList<FocusedWindow> reports;
        focus.start([&](const FocusedWindow& window) { reports.append(window); });
        QCOMPARE(reports.size(), 1);
        QVERIFY(!reports.first().isFullscreen);

        const Window other = manager.createWindow("mpv", "mpv");
        manager.setFullscreen(other, true);
        manager.activate(other);
        QTRY_VERIFY(reports.last().isFullscreen);
        QCOMPARE(reports.last().name, QStringLiteral("mpv"));
        focus.stop();
        manager.destroyWindow(other);
    }
};

QTEST_MAIN(X11FocusedWindowTest)
#include "test_x11_focused_window.moc"
