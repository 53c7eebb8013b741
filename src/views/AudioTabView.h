// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/AppStateView.h"
#include "views/Theme.h"

#include <QList>
#include <QUrl>

namespace stayvane {

class HeaderCard;
class PanelButton;
class TextLabel;

// The Audio tab: switches audio routing through the capture sink, shows how the audio
// flows, and, while no capture sink is found, offers to create Stayvane's own and a new
// detection. Its help page explains how capture apps record the sink.
class AudioTabView : public AppStateView
{
    Q_OBJECT
public:
    explicit AudioTabView(AppState& appState, QWidget* parent = nullptr);

    // The help page on recording the capture sink, as installed with the program (next to
    // the binary's share folder, else in the data folders); empty when missing.
    static QUrl helpPageUrl();

protected:
    void refresh() override;

private:
    QWidget* buildDriverInstalledView();
    QWidget* routingDiagram(QWidget* parent);
    QWidget* diagramRow(const QString& icon, const QString& label, NamedColor color, QWidget* parent,
                        TextLabel** labelOut = nullptr);
    QWidget* diagramBranch(const QString& icon, const QString& label, NamedColor color,
                           const QString& caption, QWidget* parent, TextLabel** labelOut = nullptr);
    QWidget* buildDriverNotInstalledView();
    PanelButton* helpPageButton(QWidget* parent);
    void setRouting(bool on);
    void openHelpPage();

    QWidget* m_driverInstalledView = nullptr;
    QWidget* m_driverNotInstalledView = nullptr;
    HeaderCard* m_routingCard = nullptr;
    QWidget* m_routingConfirmation = nullptr;
    TextLabel* m_routingConfirmationText = nullptr;
    // The capture sink's label in each of the two diagrams.
    QList<TextLabel*> m_captureLabels;
    PanelButton* m_removeButton = nullptr;
    // One in each of the two views.
};

} // namespace stayvane
