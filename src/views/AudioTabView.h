// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/AppStateView.h"
#include "views/Theme.h"

#include <QUrl>

namespace stayvane {

class CompactToggleStyle;
class PanelButton;
class SymbolView;
class TextLabel;

// The Audio tab: switches audio routing through the BlackHole sink, shows how the audio
// flows, and, while no BlackHole sink is found, explains how to create one and offers a
// new detection.
class AudioTabView : public AppStateView
{
    Q_OBJECT
public:
    explicit AudioTabView(AppState& appState, QWidget* parent = nullptr);

    // The help page on creating the "BlackHole 2ch" sink, as installed with the program
    // (next to the binary's share folder, else in the data folders); empty when missing.
    static QUrl installPageUrl();

    QWidget& driverInstalledView() const { return *m_driverInstalledView; }
    QWidget& driverNotInstalledView() const { return *m_driverNotInstalledView; }
    CompactToggleStyle& routingSwitch() const { return *m_routingSwitch; }
    const SymbolView& routingSymbol() const { return *m_routingSymbol; }
    QString routingTitle() const;
    QString routingSubtitle() const;
    QWidget& routingConfirmation() const { return *m_routingConfirmation; }
    PanelButton& installButton() const { return *m_installButton; }
    PanelButton& refreshButton() const { return *m_refreshButton; }

protected:
    void refresh() override;

private:
    QWidget* buildDriverInstalledView();
    QWidget* audioToggleCard(QWidget* parent);
    QWidget* routingDiagram(QWidget* parent);
    QWidget* diagramRow(const QString& icon, const QString& label, NamedColor color, QWidget* parent);
    QWidget* diagramBranch(const QString& icon, const QString& label, NamedColor color,
                           const QString& caption, QWidget* parent);
    QWidget* buildDriverNotInstalledView();
    void setRouting(bool on);
    void openInstallPage();

    QWidget* m_driverInstalledView = nullptr;
    QWidget* m_driverNotInstalledView = nullptr;
    SymbolView* m_routingSymbol = nullptr;
    TextLabel* m_routingTitle = nullptr;
    TextLabel* m_routingSubtitle = nullptr;
    CompactToggleStyle* m_routingSwitch = nullptr;
    QWidget* m_routingConfirmation = nullptr;
    PanelButton* m_installButton = nullptr;
    PanelButton* m_refreshButton = nullptr;
};

} // namespace stayvane
