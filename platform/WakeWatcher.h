// Tells when the machine has woken from sleep or the network has come back, so that work that waited
// for either can start at once.
#pragma once

#include <QObject>

namespace briefwart::platform {

class WakeWatcher : public QObject
{
    Q_OBJECT

public:
    // Starts watching on a thread of the watchers' own: connecting to the system bus and reading the
    // network state never hold the caller's thread. Where neither source exists, resumed() never comes.
    explicit WakeWatcher(QObject* parent = nullptr);
    ~WakeWatcher() override;

Q_SIGNALS:
    // The machine woke from sleep, or the network became reachable again after it was not. Delivered on
    // the thread that created the watcher.
    void resumed();
    // Both sources have been looked at; sleepWatched and networkWatched say which of them are watched.
    void ready(bool sleepWatched, bool networkWatched);

private:
    class Listener;
    Listener* m_listener;
};

} // namespace briefwart::platform
