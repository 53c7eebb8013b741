// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/workspace/WorkspacePlatform.h"

#include <QStringList>
#include <QUrl>

namespace stayvane::test {

// Records what was asked to open; statuses are set by the test.
class FakeWorkspace : public WorkspacePlatform
{
public:
    int openUrl(const QUrl& url) override
    {
        calls << QStringLiteral("url ") + url.toString();
        return status;
    }
    int openSystemMonitor() override
    {
        calls << QStringLiteral("system monitor");
        return status;
    }
    int openSystemInformation() override
    {
        calls << QStringLiteral("system information");
        return status;
    }

    int status = 0;
    QStringList calls;
};

} // namespace stayvane::test
