// One timer event, as if a timer's period had just run out.
#pragma once

#include <QMetaObject>
#include <QTimer>

// Delivers the timer's timeout to its receivers at once; the timer itself goes on as it was.
inline void fire(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); }
