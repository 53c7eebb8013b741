// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/AudioTabView.h"

#include "app/AppState.h"
#include "services/AudioService.h"
#include "views/Card.h"
#include "views/CompactToggleStyle.h"
#include "views/PanelButton.h"
#include "views/SectionCaption.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace stayvane {
namespace {

const QString installPage = QStringLiteral("stayvane/help/blackhole-sink.html");

TextLabel* wrappedText(const QString& text, int size, QWidget* parent)
{
    auto* label = new TextLabel(text, size, QFont::Normal, NamedColor::secondaryLabel, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

AudioTabView::AudioTabView(AppState& appState, QWidget* parent) : AppStateView(appState, parent)
{
    setObjectName(QStringLiteral("audioTabView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_driverInstalledView = buildDriverInstalledView();
    m_driverNotInstalledView = buildDriverNotInstalledView();
    layout->addWidget(m_driverInstalledView);
    layout->addWidget(m_driverNotInstalledView);
    layout->addStretch();
    refresh();
}

QUrl AudioTabView::installPageUrl()
{
    const QString besideBinary =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") + installPage;
    if (QFileInfo::exists(besideBinary))
        return QUrl::fromLocalFile(QFileInfo(besideBinary).canonicalFilePath());
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation, installPage);
    return installed.isEmpty() ? QUrl() : QUrl::fromLocalFile(installed);
}

QWidget* AudioTabView::buildDriverInstalledView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("driverInstalledView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(audioToggleCard(view));
    layout->addWidget(routingDiagram(view));

    m_routingConfirmation = new QWidget(view);
    auto* confirmation = new QHBoxLayout(m_routingConfirmation);
    confirmation->setContentsMargins(0, 0, 0, 0);
    confirmation->setSpacing(6);
    confirmation->addStretch();
    confirmation->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 12, NamedColor::green, 0,
                                           m_routingConfirmation));
    confirmation->addWidget(new TextLabel(QStringLiteral("Audio is being routed through BlackHole"), 12,
                                          QFont::Normal, NamedColor::secondaryLabel, m_routingConfirmation));
    confirmation->addStretch();
    layout->addWidget(m_routingConfirmation);
    return view;
}

QWidget* AudioTabView::audioToggleCard(QWidget* parent)
{
    auto* card = new Card(10, NamedColor::controlBackground, 1.0, parent);
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    m_routingSymbol =
        new SymbolView(QStringLiteral("speaker.slash"), 28, NamedColor::secondaryLabel, 40, card);
    layout->addWidget(m_routingSymbol);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_routingTitle = new TextLabel(QString(), 14, QFont::DemiBold, NamedColor::primaryLabel, card);
    m_routingSubtitle = new TextLabel(QString(), 11, QFont::Normal, NamedColor::secondaryLabel, card);
    // Wider desktop fonts would otherwise push the card past the panel's width.
    m_routingSubtitle->setWordWrap(true);
    texts->addWidget(m_routingTitle);
    texts->addWidget(m_routingSubtitle);
    layout->addLayout(texts);
    layout->addStretch();

    m_routingSwitch = new CompactToggleStyle(card);
    m_routingSwitch->setObjectName(QStringLiteral("routingSwitch"));
    m_routingSwitch->setAccessibleName(QStringLiteral("Audio routing"));
    connect(m_routingSwitch, &CompactToggleStyle::switched, this, &AudioTabView::setRouting);
    layout->addWidget(m_routingSwitch);
    return card;
}

QWidget* AudioTabView::routingDiagram(QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(sectionCaption(QStringLiteral("Audio Flow"), section));

    auto* card = new Card(10, NamedColor::controlBackground, 1.0, section);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(8);
    rows->addWidget(
        diagramRow(QStringLiteral("app.fill"), QStringLiteral("App Audio"), NamedColor::blue, card), 0,
        Qt::AlignHCenter);
    rows->addWidget(new SymbolView(QStringLiteral("arrow.down"), 12, NamedColor::secondaryLabel, 0, card), 0,
                    Qt::AlignHCenter);
    rows->addWidget(diagramRow(QStringLiteral("rectangle.split.2x1"), QStringLiteral("Aggregate Device"),
                               NamedColor::purple, card),
                    0, Qt::AlignHCenter);
    auto* branches = new QHBoxLayout;
    branches->setSpacing(16);
    branches->addStretch();
    branches->addWidget(diagramBranch(QStringLiteral("speaker.wave.2"), QStringLiteral("Speaker"),
                                      NamedColor::green, QStringLiteral("You hear"), card));
    branches->addWidget(diagramBranch(QStringLiteral("waveform"), QStringLiteral("BlackHole"),
                                      NamedColor::orange, QStringLiteral("Virtual mic"), card));
    branches->addStretch();
    rows->addLayout(branches);
    layout->addWidget(card);
    return section;
}

QWidget* AudioTabView::diagramBranch(const QString& icon, const QString& label, NamedColor color,
                                     const QString& caption, QWidget* parent)
{
    auto* branch = new QWidget(parent);
    auto* layout = new QVBoxLayout(branch);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new SymbolView(QStringLiteral("arrow.down"), 12, NamedColor::secondaryLabel, 0, branch),
                      0, Qt::AlignHCenter);
    layout->addWidget(diagramRow(icon, label, color, branch), 0, Qt::AlignHCenter);
    layout->addWidget(new TextLabel(caption, 10, QFont::Normal, NamedColor::secondaryLabel, branch), 0,
                      Qt::AlignHCenter);
    return branch;
}

// A pill: the icon and label on the colour at 10 %.
QWidget* AudioTabView::diagramRow(const QString& icon, const QString& label, NamedColor color,
                                  QWidget* parent)
{
    auto* pill = new Card(6, color, 0.1, parent);
    auto* layout = new QHBoxLayout(pill);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(6);
    layout->addWidget(new SymbolView(icon, 12, color, 0, pill));
    layout->addWidget(new TextLabel(label, 12, QFont::Medium, NamedColor::primaryLabel, pill));
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
    heading->addWidget(new TextLabel(QStringLiteral("Audio Driver Required"), 14, QFont::DemiBold,
                                     NamedColor::orange, warning));
    heading->addStretch();
    warningLayout->addLayout(heading);
    warningLayout->addWidget(
        wrappedText(QStringLiteral("BlackHole virtual audio driver is required to route system "
                                   "audio to capture apps like OBS or Zoom."),
                    12, warning));
    layout->addWidget(warning);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(wrappedText(
        QStringLiteral("Install BlackHole 2ch (free, open-source) to enable audio routing."), 12, view));

    PanelButton::Look install;
    install.kind = PanelButton::Kind::prominent;
    install.fontSize = 13;
    install.weight = QFont::Medium;
    install.padding = QMargins(12, 8, 12, 8);
    install.fillsWidth = true;
    m_installButton = new PanelButton(QStringLiteral("arrow.down.circle.fill"),
                                      QStringLiteral("Install BlackHole"), install, view);
    m_installButton->setObjectName(QStringLiteral("installButton"));
    connect(m_installButton, &QAbstractButton::clicked, this, &AudioTabView::openInstallPage);
    actions->addWidget(m_installButton);

    PanelButton::Look plain;
    plain.fontSize = 12;
    m_refreshButton =
        new PanelButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh Detection"), plain, view);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    connect(m_refreshButton, &QAbstractButton::clicked, this,
            [this] { appState().audioService().detectBlackHoleDriver(); });
    actions->addWidget(m_refreshButton, 0, Qt::AlignHCenter);
    layout->addLayout(actions);
    return view;
}

void AudioTabView::setRouting(bool on)
{
    // The switch shows the service's state once it is published, whatever came of it.
    AudioService& audio = appState().audioService();
    if (on)
        audio.startRouting();
    else
        audio.stopRouting();
    m_routingSwitch->setOn(audio.isRouting());
}

void AudioTabView::openInstallPage()
{
    const QUrl url = installPageUrl();
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

QString AudioTabView::routingTitle() const
{
    return m_routingTitle->text();
}

QString AudioTabView::routingSubtitle() const
{
    return m_routingSubtitle->text();
}

void AudioTabView::refresh()
{
    const AudioService& audio = appState().audioService();
    const bool isInstalled = audio.isDriverInstalled();
    const bool isRouting = audio.isRouting();
    m_driverInstalledView->setVisible(isInstalled);
    m_driverNotInstalledView->setVisible(!isInstalled);

    m_routingSymbol->setSymbol(isRouting ? QStringLiteral("speaker.wave.2.fill")
                                         : QStringLiteral("speaker.slash"));
    m_routingSymbol->setColor(isRouting ? NamedColor::accent : NamedColor::secondaryLabel);
    m_routingTitle->setText(isRouting ? QStringLiteral("Audio Routing Active")
                                      : QStringLiteral("Audio Routing Off"));
    m_routingSubtitle->setText(isRouting ? QStringLiteral("Output \u2192 Speaker + BlackHole")
                                         : QStringLiteral("Enable to route audio to virtual mic"));
    m_routingSwitch->setOn(isRouting);
    m_routingConfirmation->setVisible(isRouting);
}

} // namespace stayvane
