// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <memory>

struct wl_display;
struct wl_registry;
struct wl_callback;
struct wl_registry_listener;
struct wl_callback_listener;
struct zkde_screencast_unstable_v1;
struct zkde_screencast_stream_unstable_v1;
class QSocketNotifier;

namespace stayvane {

// KWin's screencast interface (zkde_screencast_unstable_v1) over a Wayland connection of our
// own, whichever Qt platform plugin draws the windows. Its socket is read under a socket
// notifier on the Qt event loop, so nothing waits for KWin and every event comes on the main
// thread.
//
// KWin offers the interface only to programs whose desktop file lists it in
// X-KDE-Wayland-Interfaces (matched by the full path in Exec), and virtual outputs only from
// version 2 on. Whether it is offered is known once KWin has listed its globals, a moment
// after construction (stateChanged). A refusal KWin gave for a virtual output is kept for
// the life of the connection: its output backend will refuse the next one alike.
class KWinScreencast : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        listing,    // KWin has not listed its globals yet
        offered,    // virtual outputs can be asked for
        notOffered, // see problem()
        refused,    // KWin refused a virtual output: see problem()
        lost,       // the connection failed or closed: see problem()
    };

    // The events of one stream, on the main thread; none after closeStream.
    class StreamListener
    {
    public:
        virtual ~StreamListener() = default;
        virtual void streamCreated(uint32_t pipeWireNode) = 0;
        virtual void streamFailed(const QString& why) = 0;
        virtual void streamClosed() = 0;
    };

    // socketName: the Wayland display to connect to; empty for $WAYLAND_DISPLAY.
    explicit KWinScreencast(const QString& socketName = QString());
    ~KWinScreencast() override;

    State state() const { return m_state; }
    // Why virtual outputs cannot be had, for people to read; empty while offered.
    QString problem() const { return m_problem; }

    // Asks KWin for a new virtual output of `pixels` at `scale`, streamed to PipeWire; null
    // unless offered.
    zkde_screencast_stream_unstable_v1* streamVirtualOutput(const QString& name, QSize pixels, double scale,
                                                            StreamListener* listener);
    // Ends the stream after `delayMs`, and the output with it; the listener hears nothing more.
    void closeStream(zkde_screencast_stream_unstable_v1* stream, int delayMs = 0);
    // Keeps KWin's refusal of a virtual output as the reason none can be had.
    void noteRefusal(const QString& why);

Q_SIGNALS:
    // state() or problem() changed.
    void stateChanged();

private:
    void dispatch();
    void flush();
    void checkConnection();
    void setState(State state, const QString& problem);
    void handleGlobal(uint32_t name, const char* interface, uint32_t version);
    void handleListed();

    static const ::wl_registry_listener registryListener;
    static const ::wl_callback_listener listedListener;

    State m_state = State::listing;
    QString m_problem;
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_callback* m_listed = nullptr;
    zkde_screencast_unstable_v1* m_screencast = nullptr;
    uint32_t m_screencastVersion = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Streams whose close waits for its time.
    QSet<zkde_screencast_stream_unstable_v1*> m_closing;
};

} // namespace stayvane
