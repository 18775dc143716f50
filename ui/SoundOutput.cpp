#include "ui/SoundOutput.h"

#include "config/ConfigPlace.h"
#include "platform/SharedLibrary.h"
#include "ui/AudioSink.h"

#include <QThread>
#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

namespace briefwart::ui {

namespace {

// The module's file name as the build gives it (ui/CMakeLists.txt).
constexpr const char* AudioSinkModule = BRIEFWART_AUDIO_MODULE;

// Set before the audio module, and with it Qt Multimedia, is first loaded: its first question to the audio
// devices starts the connection to the sound server.
std::atomic<bool> outputOpened{false};

// The audio module, opened at the first sound and kept for the life of the process; nullptr when it is
// missing or lacks its entry point. It is looked for in lib/ of the program folder by its full path first:
// a search by name follows the run path of whoever calls dlopen, and a sanitizer's interceptor of dlopen
// is a caller without ours. Programs outside a program folder (the tests) find it through their run path.
MakeAudioSink audioSinkMaker()
{
    static const MakeAudioSink maker = [] {
        platform::SharedLibrary module(config::appDir() + "lib/" + AudioSinkModule);
        if (!module.isOpen())
            module = platform::SharedLibrary(AudioSinkModule);
        MakeAudioSink entry = nullptr;
        if (!module.isOpen() || !module.bind(entry, AudioSinkEntry))
            return MakeAudioSink{};
        module.keep();
        return entry;
    }();
    return maker;
}

// Plays through the audio module's sink, on the thread that started it: that thread needs an event loop
// and must not stall.
class SinkOutput final : public SoundOutput
{
public:
    void start(SoundOpener open) override
    {
        stop();
        std::unique_ptr<check::PcmSource> sound = open();
        outputOpened.store(true);
        if (!m_sink) {
            const MakeAudioSink make = audioSinkMaker();
            if (make == nullptr)
                throw check::PlayerError(check::playerMessage(check::OutputFailure));
            m_sink.reset(make());
        }
        if (!m_sink->start(std::move(sound)))
            throw check::PlayerError(check::playerMessage(check::OutputFailure));
    }

    void stop() noexcept override
    {
        if (m_sink)
            m_sink->stop();
    }

private:
    std::unique_ptr<AudioSink> m_sink;
};

} // namespace

// Owns the output on the output thread; every call reaches it there as a job, run in the order posted.
class OutputThread::OutputOwner final : public QObject
{
public:
    explicit OutputOwner(SoundOutputFactory makeOutput)
        : m_makeOutput(std::move(makeOutput))
    {
    }

    // The output and whatever the jobs held go first; then whoever waits for the thread's end learns that
    // nothing of them is left.
    ~OutputOwner() override
    {
        m_output.reset();
        m_jobs.clear();
        m_makeOutput = nullptr;
        m_gone.set_value();
    }

    std::future<void> gone() { return m_gone.get_future(); }

    // Queues a job for the output thread; callable from any thread.
    void post(std::function<void()> job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        QMetaObject::invokeMethod(
            this, [this] { runJobs(); }, Qt::QueuedConnection);
    }

    // Empty once playback has begun, else the player message: a failure goes back to the waiting
    // thread as a value, never as an exception across the thread boundary.
    std::string start(const SoundOpener& open) noexcept
    {
        try {
            if (!m_output)
                m_output = m_makeOutput();
            m_output->start(open);
            return {};
        } catch (const check::PlayerError& e) {
            return e.what();
        } catch (const std::exception&) {
            return check::playerMessage(check::InternalError);
        }
    }

    void stop() noexcept
    {
        if (m_output)
            m_output->stop();
    }

private:
    // Runs the queued jobs one after another. Qt Multimedia processes this thread's events while it
    // destroys an audio sink, and so delivers the request to run the next job in the middle of a stop:
    // that request returns at once, and the loop here runs the next job once the stop is done. A start
    // run inside the stop would have its new sound torn down by the rest of that stop.
    void runJobs()
    {
        if (m_running)
            return;
        m_running = true;
        for (;;) {
            std::function<void()> job;
            {
                const std::lock_guard lock(m_mutex);
                if (m_jobs.empty())
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
        m_running = false;
    }

    SoundOutputFactory m_makeOutput;
    std::unique_ptr<SoundOutput> m_output;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
    std::promise<void> m_gone;
};

OutputThread::OutputThread(SoundOutputFactory makeOutput, std::chrono::milliseconds startLimit)
    : m_startLimit(startLimit)
    , m_thread(std::make_unique<QThread>())
    , m_owner(new OutputOwner(std::move(makeOutput)))
{
    m_ownerGone = m_owner->gone();
    m_thread->setObjectName(QStringLiteral("sound output"));
    m_owner->moveToThread(m_thread.get());
    // The output goes on the thread it played on, as the thread ends.
    QObject::connect(m_thread.get(), &QThread::finished, m_owner, &QObject::deleteLater);
    m_thread->start();
}

OutputThread::~OutputThread()
{
    m_thread->quit();
    if (!m_thread->wait(QDeadlineTimer(EndLimit.count()))) {
        // The output hangs in a call that does not return. Destroying a running thread would abort the
        // program, so the thread is left to end with the process.
        static_cast<void>(m_thread.release());
        return;
    }
    // The owner was deleted as the thread ended, so this returns at once. It makes the end visible to
    // a race detector, which cannot follow the wait inside Qt: everything the output did on its thread
    // comes before whatever the caller does next.
    m_ownerGone.wait_for(EndLimit);
}

void OutputThread::start(SoundOpener open)
{
    // An earlier start that overran its limit still holds the thread.
    if (m_started.valid() && m_started.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        throw check::PlayerError(check::playerMessage(check::OutputFailure));
    auto outcome = std::make_shared<std::promise<std::string>>();
    m_started = outcome->get_future();
    m_owner->post(
        [owner = m_owner, open = std::move(open), outcome] { outcome->set_value(owner->start(open)); });
    if (m_started.wait_for(m_startLimit) != std::future_status::ready) {
        // The stop is queued behind the start: a sound that begins late is stopped at once.
        stop();
        throw check::PlayerError(check::playerMessage(check::OutputFailure));
    }
    const std::string message = m_started.get();
    if (!message.empty())
        throw check::PlayerError(message);
}

void OutputThread::stop() noexcept
{
    m_owner->post([owner = m_owner] { owner->stop(); });
}

std::unique_ptr<SoundOutput> makeDefaultSoundOutput()
{
    return std::make_unique<OutputThread>([] { return std::make_unique<SinkOutput>(); });
}

bool audioOutputOpened() noexcept { return outputOpened.load(); }

} // namespace briefwart::ui
