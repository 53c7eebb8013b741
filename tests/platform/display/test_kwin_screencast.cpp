// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "LogReader.h"
#include "Logind.h"
#include "platform/display/KWinScreencastDisplay.h"
#include "zkde-screencast-unstable-v1-server-protocol.h"

#include <QSocketNotifier>
#include <QtTest>
#include <wayland-server.h>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// A compositor that offers only KWin's screencast interface, on the test's event loop, and
// answers each virtual-output request as the test says.
class FakeKWin
{
public:
    struct Request
    {
        QString name;
        int width = 0;
        int height = 0;
        double scale = 0;
        uint32_t pointer = 0;
    };

    // version 0 offers no screencast interface.
    explicit FakeKWin(int version)
    {
        m_display = wl_display_create();
        socket = QString::fromUtf8(wl_display_add_socket_auto(m_display));
        if (version > 0)
            wl_global_create(m_display, &zkde_screencast_unstable_v1_interface, version, this, bind);
        wl_event_loop* loop = wl_display_get_event_loop(m_display);
        m_notifier = std::make_unique<QSocketNotifier>(wl_event_loop_get_fd(loop), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this, loop] {
            wl_event_loop_dispatch(loop, 0);
            flush();
        });
    }
    ~FakeKWin()
    {
        m_notifier.reset();
        wl_display_destroy_clients(m_display);
        wl_display_destroy(m_display);
    }

    void flush() { wl_display_flush_clients(m_display); }

    // The stream of the last request.
    wl_resource* stream() const { return m_streams.isEmpty() ? nullptr : m_streams.last(); }
    void sendCreated(uint32_t node)
    {
        zkde_screencast_stream_unstable_v1_send_created(stream(), node);
        flush();
    }
    void sendFailed(const char* why)
    {
        zkde_screencast_stream_unstable_v1_send_failed(stream(), why);
        flush();
    }
    void sendClosed()
    {
        zkde_screencast_stream_unstable_v1_send_closed(stream());
        flush();
    }
    void postProtocolError()
    {
        wl_resource_post_error(stream(), WL_DISPLAY_ERROR_INVALID_METHOD, "no such thing");
        flush();
    }

    QString socket;
    QList<Request> requests;
    int closes = 0;

private:
    static void bind(wl_client* client, void* data, uint32_t version, uint32_t id)
    {
        wl_resource* resource =
            wl_resource_create(client, &zkde_screencast_unstable_v1_interface, int(version), id);
        wl_resource_set_implementation(resource, &screencastImplementation, data, nullptr);
    }

    static FakeKWin* of(wl_resource* resource)
    {
        return static_cast<FakeKWin*>(wl_resource_get_user_data(resource));
    }

    static const struct zkde_screencast_unstable_v1_interface screencastImplementation;
    static const struct zkde_screencast_stream_unstable_v1_interface streamImplementation;

    wl_display* m_display = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QList<wl_resource*> m_streams;
};

const struct zkde_screencast_unstable_v1_interface FakeKWin::screencastImplementation
{
    .stream_output = nullptr, .stream_window = nullptr,
    .destroy = [](wl_client*, wl_resource* resource) { wl_resource_destroy(resource); },
    .stream_virtual_output =
        [](wl_client* client, wl_resource* resource, uint32_t id, const char* name, int32_t width,
           int32_t height, wl_fixed_t scale, uint32_t pointer) {
            FakeKWin* self = of(resource);
            wl_resource* stream = wl_resource_create(client, &zkde_screencast_stream_unstable_v1_interface,
                                                     wl_resource_get_version(resource), id);
            wl_resource_set_implementation(stream, &streamImplementation, self,
                                           [](wl_resource* gone) { of(gone)->m_streams.removeAll(gone); });
            self->m_streams << stream;
            self->requests << Request{QString::fromUtf8(name), width, height, wl_fixed_to_double(scale),
                                      pointer};
        },
    .stream_region = nullptr,
};
const struct zkde_screencast_stream_unstable_v1_interface FakeKWin::streamImplementation
{
    .close = [](wl_client*, wl_resource* resource) {
        ++of(resource)->closes;
        wl_resource_destroy(resource);
    },
};

struct Events
{
    int shown = 0;
    int ended = 0;
};

VirtualDisplayDescriptor descriptorCounting(Events& events)
{
    VirtualDisplayDescriptor descriptor;
    descriptor.maxPixelsWide = 1920;
    descriptor.maxPixelsHigh = 1080;
    descriptor.readyHandler = [&events] { ++events.shown; };
    descriptor.terminationHandler = [&events] { ++events.ended; };
    return descriptor;
}

bool holdsLidSwitch()
{
    const QList<QStringList> inhibitors = logindInhibitors();
    return std::any_of(inhibitors.begin(), inhibitors.end(), [](const QStringList& inhibitor) {
        return inhibitor.mid(0, 2) == QStringList{"handle-lid-switch", "Stayvane"};
    });
}

// Whether KWin offers virtual outputs, once it has listed its interfaces.
bool offeredOnceListed(KWinScreencastDisplay& platform)
{
    bool listed = false;
    platform.setAvailabilityHandler([&listed] { listed = true; });
    const bool answered = QTest::qWaitFor([&listed] { return listed; });
    platform.setAvailabilityHandler({});
    return answered && platform.isAvailable();
}

const VirtualDisplaySettings plain{false, {{1920, 1080, 60.0}}};

} // namespace

class KWinScreencastTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_logind = startLogind();
        QVERIFY(m_logind);
    }

    void whatKWinOffersDecidesAvailability_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("reason");
        QTest::newRow("offered") << 3 << "";
        QTest::newRow("virtual outputs since version 2") << 2 << "";
        QTest::newRow("too old")
            << 1 << "KWin's screencast interface is version 1, which makes no virtual outputs";
        QTest::newRow("not offered") << 0
                                     << "KWin does not offer its screencast interface to Stayvane (the "
                                        "desktop file that starts it must "
                                        "list zkde_screencast_unstable_v1 in X-KDE-Wayland-Interfaces)";
    }

    // Until KWin has listed its interfaces a display may be asked for: it is asked of KWin
    // once the interface is listed, and ends with the reason where it is not.
    void whatKWinOffersDecidesAvailability()
    {
        QFETCH(int, version);
        QFETCH(QString, reason);
        FakeKWin kwin(version);
        KWinScreencastDisplay platform(QDBusConnection::systemBus(), kwin.socket);
        int changes = 0;
        platform.setAvailabilityHandler([&changes] { ++changes; });
        QVERIFY(platform.isAvailable());
        QCOMPARE(platform.unavailableReason(), QString());
        Events events;
        std::unique_ptr<VirtualDisplay> early = platform.createDisplay(descriptorCounting(events));
        QVERIFY(early->applySettings(plain));
        QVERIFY(early->isPending());
        LogReader log;

        QTRY_COMPARE(changes, 1);
        QCOMPARE(platform.isAvailable(), reason.isEmpty());
        QCOMPARE(platform.unavailableReason(), reason);
        QCOMPARE(platform.createDisplay(VirtualDisplayDescriptor{}) != nullptr, reason.isEmpty());
        if (reason.isEmpty()) {
            QTRY_COMPARE(kwin.requests.size(), 1);
            QVERIFY(early->isPending());
        } else {
            QCOMPARE(events.ended, 1);
            QVERIFY(!early->isPending());
            QCOMPARE(log.lines().filter("[INFO]"),
                     QStringList{"[INFO] KWin virtual output ended: " + reason});
        }
        QCOMPARE(events.shown, 0);
    }

    void noCompositorIsSaid()
    {
        KWinScreencastDisplay platform(QDBusConnection::systemBus(), "no-such-wayland-display");
        QVERIFY(!platform.isAvailable());
        QCOMPARE(platform.unavailableReason(),
                 QString("cannot connect to KWin's Wayland display: No such file or directory"));
    }

    void requestAsksForTheModeAtItsScale_data()
    {
        QTest::addColumn<bool>("hiDPI");
        QTest::addColumn<double>("scale");
        QTest::newRow("plain") << false << 1.0;
        QTest::newRow("HiDPI") << true << 2.0;
    }

    // The display is shown once KWin names the stream's node; dropping it closes the stream.
    void requestAsksForTheModeAtItsScale()
    {
        QFETCH(bool, hiDPI);
        QFETCH(double, scale);
        FakeKWin kwin(3);
        KWinScreencastDisplay platform(QDBusConnection::systemBus(), kwin.socket);
        QVERIFY(offeredOnceListed(platform));
        Events events;
        std::unique_ptr<VirtualDisplay> display = platform.createDisplay(descriptorCounting(events));
        QVERIFY(display->applySettings({hiDPI, {{1280, 720, 30.0}}}));
        QVERIFY(!display->applySettings({hiDPI, {{1280, 720, 30.0}}}));
        QVERIFY(display->isPending());

        QTRY_COMPARE(kwin.requests.size(), 1);
        const FakeKWin::Request request = kwin.requests.first();
        QCOMPARE(QVariantList({request.name, request.width, request.height, request.scale, request.pointer}),
                 QVariantList({"Stayvane", 1280, 720, scale, 2u}));
        QCOMPARE(display->displayID(), 0u);
        QCOMPARE(display->systemName(), QString());
        kwin.sendCreated(4242);
        QTRY_COMPARE(events.shown, 1);
        QVERIFY(!display->isPending());
        QCOMPARE(display->displayID(), 4242u);
        // KWin names the output "Virtual-" and the name asked for.
        QCOMPARE(display->systemName(), QStringLiteral("Virtual-Stayvane"));
        QTRY_VERIFY(holdsLidSwitch());

        display.reset();
        QTRY_COMPARE(kwin.closes, 1);
        QTRY_VERIFY(!holdsLidSwitch());
        QCOMPARE(events.ended, 0);
    }

    void modeBeyondTheDescriptorIsNotAskedFor()
    {
        FakeKWin kwin(3);
        KWinScreencastDisplay platform(QDBusConnection::systemBus(), kwin.socket);
        QVERIFY(offeredOnceListed(platform));
        Events events;
        std::unique_ptr<VirtualDisplay> display = platform.createDisplay(descriptorCounting(events));
        QVERIFY(!display->applySettings({false, {{3840, 2160, 60.0}}}));
        QVERIFY(!display->applySettings({false, {}}));
        QVERIFY(!display->isPending());
        VirtualDisplayDescriptor unbounded = descriptorCounting(events);
        unbounded.maxPixelsWide = unbounded.maxPixelsHigh = std::numeric_limits<uint32_t>::max();
        QVERIFY(!platform.createDisplay(unbounded)->applySettings({false, {{0x80000000u, 1080, 60.0}}}));
        QCOMPARE(kwin.requests.size(), 0);
    }

    // A refusal of the request is KWin's word on virtual outputs: it ends the display once
    // and stays the reason none can be had, without a new request.
    void refusalEndsTheDisplayAndStaysTheReason()
    {
        FakeKWin kwin(3);
        KWinScreencastDisplay platform(QDBusConnection::systemBus(), kwin.socket);
        QVERIFY(offeredOnceListed(platform));
        int changes = 0;
        platform.setAvailabilityHandler([&changes] { ++changes; });
        Events events;
        std::unique_ptr<VirtualDisplay> display = platform.createDisplay(descriptorCounting(events));
        QVERIFY(display->applySettings(plain));
        QTRY_COMPARE(kwin.requests.size(), 1);
        LogReader log;

        kwin.sendFailed("Could not find\noutput");

        QTRY_COMPARE(events.ended, 1);
        QCOMPARE(log.lines(),
                 QStringList{"[INFO] KWin virtual output ended: KWin refused: Could not find output"});
        QCOMPARE(changes, 1);
        QVERIFY(!platform.isAvailable());
        QCOMPARE(platform.unavailableReason(),
                 QString("KWin refuses virtual outputs: Could not find output"));
        QVERIFY(!platform.createDisplay(descriptorCounting(events)));
        QTRY_COMPARE(kwin.closes, 1);
        display.reset();
        QCOMPARE(events.shown, 0);
        QCOMPARE(events.ended, 1);
    }

    void endOfTheStreamEndsTheDisplayOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("stillAvailable");
        QTest::newRow("KWin closes it") << "closed"
                                        << "KWin closed the stream" << true;
        QTest::newRow("KWin drops the connection")
            << "protocol error"
            << "KWin ended the connection with protocol error 1 on zkde_screencast_stream_unstable_v1"
            << false;
    }

    void endOfTheStreamEndsTheDisplayOnce()
    {
        QFETCH(QString, how);
        QFETCH(QString, line);
        QFETCH(bool, stillAvailable);
        FakeKWin kwin(3);
        KWinScreencastDisplay platform(QDBusConnection::systemBus(), kwin.socket);
        QVERIFY(offeredOnceListed(platform));
        Events events;
        std::unique_ptr<VirtualDisplay> display = platform.createDisplay(descriptorCounting(events));
        QVERIFY(display->applySettings(plain));
        QTRY_COMPARE(kwin.requests.size(), 1);
        kwin.sendCreated(77);
        QTRY_COMPARE(events.shown, 1);
        LogReader log;

        if (how == "closed")
            kwin.sendClosed();
        else
            kwin.postProtocolError();

        QTRY_COMPARE(events.ended, 1);
        QCOMPARE(log.lines().filter("[INFO]"), QStringList{"[INFO] KWin virtual output ended: " + line});
        QCOMPARE(platform.isAvailable(), stillAvailable);
        if (!stillAvailable)
            QCOMPARE(platform.unavailableReason(), line);
        QTRY_VERIFY(!holdsLidSwitch());
        display.reset();
        QCOMPARE(events.ended, 1);
    }

private:
    std::unique_ptr<DBusMock> m_logind;
};

QTEST_GUILESS_MAIN(KWinScreencastTest)
#include "test_kwin_screencast.moc"
