// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/AudioTabView.h"

#include "core/AppState.h"
#include "services/AudioService.h"
#include "services/WorkspaceService.h"
#include "views/Card.h"
#include "views/CompactToggleStyle.h"
#include "views/HeaderCard.h"
#include "views/PanelButton.h"
#include "views/SectionCaption.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"
#include "views/ToolTipMarkup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace stayvane {
namespace {

// Builds two alternative pages for the audio tab, one for when a capture sink has been found and
// one for when it has not, and shows one of them at a time. The constructor creates both pages up
// front; refreshes then change visibility, texts and enabled states in place. Clicks to route,
// create, remove or detect go to the audio service, and a refresh brings the outcome back. Both
// pages hold a flow diagram and a help button, kept in lists in build order: index 0 belongs to
// the page with a sink, index 1 to the other.
const QString helpPage = QStringLiteral("stayvane/help/capture-sink.html");
// The capture branch of the flow before a capture sink is found.
const QString genericCaptureLabel = QStringLiteral("Capture Sink");

// The alignment centres each wrapped line within the label. The colour is fixed here, so callers
// choose only the text and the size.
TextLabel* wrappedText(const QString& text, int size, QWidget* parent)
{
    auto* label = new TextLabel(text, size, QFont::Normal, NamedColor::secondaryLabel, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// Two plain buttons side by side, centred.
QHBoxLayout* buttonRow(QWidget* first, QWidget* second)
{
    // The row has no parent yet: the caller's addLayout() takes ownership of it. The equal
    // stretches at both ends keep the pair centred.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch();
    row->addWidget(first);
    row->addWidget(second);
    row->addStretch();
    return row;
}

// Changes only the font size; the other fields keep the defaults of PanelButton::Look.
PanelButton::Look plainLook()
{
    PanelButton::Look look;
    look.fontSize = 12;
    return look;
}

} // namespace

AudioTabView::AudioTabView(AppState& appState, QWidget* parent) : AppStateView(appState, parent)
{
    setObjectName(QStringLiteral("audioTabView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // This order fixes the list indices: the page with a sink appends its capture label and help
    // button first, so flowCaptureLabel() and helpButton() can use 0 for it and 1 for the other.
    // Swapping the two calls would make both return the widget of the hidden page.
    m_driverInstalledView = buildDriverInstalledView();
    m_driverNotInstalledView = buildDriverNotInstalledView();
    layout->addWidget(m_driverInstalledView);
    layout->addWidget(m_driverNotInstalledView);
    layout->addStretch();
    // Must come last, because refresh() dereferences widgets created by both builders. It is
    // called directly, not through runRefresh(), so refreshCount() stays 0 until the view is first
    // shown.
    refresh();
}

QUrl AudioTabView::helpPageUrl()
{
    // For a binary in /usr/bin this gives /usr/bin/../share/stayvane/help/capture-sink.html. It is
    // tried first, so a page installed beside the binary wins over one in the data folders.
    const QString besideBinary =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") + helpPage;
    // canonicalFilePath() gives an empty string for a missing file, so existence is checked first.
    // It also removes the ".." and resolves symbolic links: without links, the example becomes
    // /usr/share/stayvane/help/capture-sink.html.
    if (QFileInfo::exists(besideBinary))
        return QUrl::fromLocalFile(QFileInfo(besideBinary).canonicalFilePath());
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation, helpPage);
    // locate() returns an empty string when no data folder has the page; that becomes an empty
    // QUrl, which openHelpPage() recognises with isValid().
    return installed.isEmpty() ? QUrl() : QUrl::fromLocalFile(installed);
}

QWidget* AudioTabView::buildDriverInstalledView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("driverInstalledView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    m_routingCard = new HeaderCard(QStringLiteral("speaker.slash"), HeaderCard::Accessory::toggle, view);
    m_routingCard->setObjectName(QStringLiteral("routingCard"));
    CompactToggleStyle& toggle = *m_routingCard->toggle();
    toggle.setObjectName(QStringLiteral("routingSwitch"));
    toggle.setAccessibleName(QStringLiteral("Audio routing"));
    connect(&toggle, &CompactToggleStyle::switched, this, &AudioTabView::setRouting);
    layout->addWidget(m_routingCard);
    layout->addWidget(routingDiagram(view));

    m_routingConfirmation = new QWidget(view);
    m_routingConfirmation->setObjectName(QStringLiteral("routingConfirmation"));
    auto* confirmation = new QHBoxLayout(m_routingConfirmation);
    confirmation->setContentsMargins(0, 0, 0, 0);
    confirmation->setSpacing(6);
    confirmation->addStretch();
    confirmation->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 12, NamedColor::green, 0,
                                           m_routingConfirmation));
    // Names the sink, whose name may be long: wraps rather than widening the tab.
    m_routingConfirmationText = wrappedText(QString(), 12, m_routingConfirmation);
    m_routingConfirmationText->setObjectName(QStringLiteral("routingConfirmationText"));
    m_routingConfirmationText->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    confirmation->addWidget(m_routingConfirmationText);
    confirmation->addStretch();
    layout->addWidget(m_routingConfirmation);

    m_removeButton = new PanelButton(QStringLiteral("minus.circle.fill"),
                                     QStringLiteral("Remove Capture Sink"), plainLook(), view);
    m_removeButton->setObjectName(QStringLiteral("removeCaptureSinkButton"));
    connect(m_removeButton, &QAbstractButton::clicked, this,
            [this] { appState().audioService().removeCaptureSink(); });
    layout->addLayout(buttonRow(helpPageButton(view), m_removeButton));
    return view;
}

QWidget* AudioTabView::routingDiagram(QWidget* parent)
{
    auto* card = new Card(10);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(8);
    rows->addWidget(
        diagramRow(QStringLiteral("app.fill"), QStringLiteral("App Audio"), NamedColor::blue, card), 0,
        Qt::AlignHCenter);
    rows->addWidget(new SymbolView(QStringLiteral("arrow.down"), 12, NamedColor::secondaryLabel, 0, card), 0,
                    Qt::AlignHCenter);
    rows->addWidget(diagramRow(QStringLiteral("rectangle.split.2x1"), QStringLiteral("Combined Sink"),
                               NamedColor::purple, card),
                    0, Qt::AlignHCenter);
    auto* branches = new QHBoxLayout;
    branches->setSpacing(8);
    branches->addStretch();
    branches->addWidget(diagramBranch(QStringLiteral("speaker.wave.2"), QStringLiteral("Speaker"),
                                      NamedColor::green, QStringLiteral("You hear"), card));
    TextLabel* captureLabel = nullptr;
    branches->addWidget(diagramBranch(QStringLiteral("waveform"), genericCaptureLabel, NamedColor::orange,
                                      QStringLiteral("Virtual mic"), card, &captureLabel));
    captureLabel->setObjectName(QStringLiteral("captureLabel"));
    m_captureLabels << captureLabel;
    branches->addStretch();
    rows->addLayout(branches);
    return captionedSection(QStringLiteral("Audio Flow"), card, parent);
}

// Stacks an arrow, a pill and a small caption. labelOut is only handed through to diagramRow() and
// may be null.
QWidget* AudioTabView::diagramBranch(const QString& icon, const QString& label, NamedColor color,
                                     const QString& caption, QWidget* parent, TextLabel** labelOut)
{
    auto* branch = new QWidget(parent);
    auto* layout = new QVBoxLayout(branch);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new SymbolView(QStringLiteral("arrow.down"), 12, NamedColor::secondaryLabel, 0, branch),
                      0, Qt::AlignHCenter);
    layout->addWidget(diagramRow(icon, label, color, branch, labelOut), 0, Qt::AlignHCenter);
    layout->addWidget(new TextLabel(caption, 10, QFont::Normal, NamedColor::secondaryLabel, branch), 0,
                      Qt::AlignHCenter);
    return branch;
}

// A pill: the icon and label on the colour at 10 %.
QWidget* AudioTabView::diagramRow(const QString& icon, const QString& label, NamedColor color,
                                  QWidget* parent, TextLabel** labelOut)
{
    auto* pill = new Card(6, color, 0.1, parent);
    auto* layout = new QHBoxLayout(pill);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(6);
    layout->addWidget(new SymbolView(icon, 12, color, 0, pill));
    auto* text = new TextLabel(label, 12, QFont::Medium, NamedColor::primaryLabel, pill);
    // A sink's name comes from the sound server: where the tab has no room for it, the pill
    // narrows and cuts it, and its tooltip has it whole.
    text->setElideMode(Qt::ElideRight);
    layout->addWidget(text);
    if (labelOut)
        *labelOut = text;
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

QWidget* AudioTabView::buildDriverNotInstalledView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("driverNotInstalledView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(routingDiagram(view));

    auto* warning = new Card(10, NamedColor::orange, 0.1, view);
    auto* warningLayout = new QVBoxLayout(warning);
    warningLayout->setContentsMargins(16, 16, 16, 16);
    warningLayout->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addStretch();
    heading->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 16, NamedColor::orange, 0, warning));
    auto* title = new TextLabel(QStringLiteral("Virtual Capture Sink Required"), 14, QFont::DemiBold,
                                NamedColor::orange, warning);
    title->setWordWrap(true);
    title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    heading->addWidget(title);
    heading->addStretch();
    warningLayout->addLayout(heading);
    warningLayout->addWidget(wrappedText(QStringLiteral("A capture sink is required to route system audio to "
                                                        "capture apps like OBS or Zoom."),
                                         12, warning));
    layout->addWidget(warning);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(wrappedText(QStringLiteral("Create \u201cStayvane Capture\u201d: a sink that plays "
                                                  "nowhere, whose monitor capture apps record."),
                                   12, view));

    PanelButton::Look create;
    create.kind = PanelButton::Kind::prominent;
    create.fontSize = 13;
    create.weight = QFont::Medium;
    create.padding = QMargins(12, 8, 12, 8);
    create.fillsWidth = true;
    auto* createButton = new PanelButton(QStringLiteral("plus.circle.fill"),
                                         QStringLiteral("Create Capture Sink"), create, view);
    createButton->setObjectName(QStringLiteral("createCaptureSinkButton"));
    connect(createButton, &QAbstractButton::clicked, this,
            [this] { appState().audioService().createCaptureSink(); });
    actions->addWidget(createButton);

    auto* refreshButton = new PanelButton(QStringLiteral("arrow.clockwise"),
                                          QStringLiteral("Refresh Detection"), plainLook(), view);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    connect(refreshButton, &QAbstractButton::clicked, this,
            [this] { appState().audioService().detectCaptureSink(); });
    actions->addLayout(buttonRow(refreshButton, helpPageButton(view)));
    layout->addLayout(actions);
    return view;
}

PanelButton* AudioTabView::helpPageButton(QWidget* parent)
{
    auto* button =
        new PanelButton(QStringLiteral("info.circle"), QStringLiteral("How to Record"), plainLook(), parent);
    button->setObjectName(QStringLiteral("helpButton"));
    connect(button, &QAbstractButton::clicked, this, &AudioTabView::openHelpPage);
    return button;
}

void AudioTabView::setRouting(bool on)
{
    // The switch shows the service's state once it is published, whatever came of it.
    AudioService& audio = appState().audioService();
    if (on)
        audio.startRouting();
    else
        audio.stopRouting();
    // Reads the state back instead of reusing the argument: if startRouting() leaves isRouting()
    // false, the switch returns to off at once, without waiting for a refresh.
    m_routingCard->toggle()->setOn(audio.isRouting());
}

void AudioTabView::openHelpPage()
{
    const QUrl url = helpPageUrl();
    // An empty URL means that the page was not found; the click then does nothing.
    if (url.isValid())
        appState().workspaceService().openUrl(url);
}

// The sound server is asked nothing before the tab is first shown.
void AudioTabView::showEvent(QShowEvent* event)
{
    appState().audioService().start();
    AppStateView::showEvent(event);
}

void AudioTabView::refresh()
{
    const AudioService& audio = appState().audioService();
    const bool isInstalled = audio.isDriverInstalled();
    const bool isRouting = audio.isRouting();
    m_driverInstalledView->setVisible(isInstalled);
    m_driverNotInstalledView->setVisible(!isInstalled);

    if (isRouting)
        m_routingCard->setState(QStringLiteral("speaker.wave.2.fill"), NamedColor::accent,
                                QStringLiteral("Audio Routing Active"),
                                QStringLiteral("Output \u2192 Speaker + capture sink"));
    else
        m_routingCard->setState(QStringLiteral("speaker.slash"), NamedColor::secondaryLabel,
                                QStringLiteral("Audio Routing Off"),
                                QStringLiteral("Enable to route audio to virtual mic"));
    m_routingCard->toggle()->setOn(isRouting);
    m_routingConfirmation->setVisible(isRouting);

    const QString sinkName =
        audio.captureSinkName().isEmpty() ? genericCaptureLabel : audio.captureSinkName();
    for (TextLabel* label : std::as_const(m_captureLabels)) {
        label->setText(sinkName);
        label->setToolTip(toolTipMarkup(sinkName));
    }
    m_routingConfirmationText->setText(QStringLiteral("Audio is being routed through ") + sinkName);

    // Only Stayvane's own sink is Stayvane's to remove, and never from under a routing.
    m_removeButton->setVisible(audio.hasOwnCaptureSink());
    m_removeButton->setEnabled(!isRouting);
}

} // namespace stayvane
