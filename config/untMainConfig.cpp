/*
 * Keeps the check period, in milliseconds, in m_checkPeriod; setting it here starts or restarts no
 * timer.
 */
#include "app/untMain.h"

#include <QTimer>

namespace briefwart {

void TBriefwart::ReadConfig() {}
void TBriefwart::Button2Click() {}
void TBriefwart::Button1Click() {}
void TBriefwart::ListAccounts() {}
void TBriefwart::Button4Click() {}
void TBriefwart::SetCheckTimerPeriod(std::uint32_t periodMs)
{
    m_checkPeriod = periodMs;
}

} // namespace briefwart
