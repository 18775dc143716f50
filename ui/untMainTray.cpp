#include "app/untMain.h"

#include <QCloseEvent>

namespace briefwart {

void TBriefwart::SetupTrayIcon() {}
void TBriefwart::ShowMainWindow() {}
void TBriefwart::HideMainWindow() {}
void TBriefwart::TrayIconClick() {}
void TBriefwart::TBXItem6Click() {}
void TBriefwart::StartInTray()
{
    showMinimized();
}
void TBriefwart::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
}
void TBriefwart::closeEvent(QCloseEvent* event)
{
    event->accept();
}

} // namespace briefwart
