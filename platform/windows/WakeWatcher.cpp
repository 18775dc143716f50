#include "platform/WakeWatcher.h"

#include "platform/windows/DesktopSession.h"

#include <QMetaObject>

// The watching runs on the thread of a win::WakeThread, one per watcher; its reports come back to the
// watcher's thread as queued calls, which the watcher's end drops with its other posted events.

namespace briefwart::platform {

class WakeWatcher::Listener
{
public:
    explicit Listener(WakeWatcher* watcher)
        : m_thread({[watcher] {
                        QMetaObject::invokeMethod(
                            watcher, [watcher] { Q_EMIT watcher->resumed(); }, Qt::QueuedConnection);
                    },
                    [watcher](bool sleepWatched, bool networkWatched) {
                        QMetaObject::invokeMethod(
                            watcher,
                            [watcher, sleepWatched, networkWatched] {
                                Q_EMIT watcher->ready(sleepWatched, networkWatched);
                            },
                            Qt::QueuedConnection);
                    }})
    {
    }

private:
    win::WakeThread m_thread;
};

WakeWatcher::WakeWatcher(QObject* parent)
    : QObject(parent)
    , m_listener(new Listener(this))
{
}

WakeWatcher::~WakeWatcher()
{
    // Ends the thread (bounded) before the watcher goes: no report is posted to it afterwards.
    delete m_listener;
}

} // namespace briefwart::platform
