// The task pane's "Hilfe" group, which each page fills with its help.
#pragma once

#include "Controls.h"
#include "ui/exbar/ExBar.h"

#include <QTest>

// The group of the window's task pane captioned "Hilfe"; none fails the test.
inline TExGroup* helpGroup(const QObject& window)
{
    TExGroups* groups = control<TExBar>(window, "ExBar")->Groups();
    for (int i = 0; i < groups->Count(); ++i)
        if (groups->Items(i)->Caption == QLatin1String("Hilfe"))
            return groups->Items(i);
    QTest::qFail("the task pane has no group \"Hilfe\"", __FILE__, __LINE__);
    throw std::runtime_error("no help group");
}
