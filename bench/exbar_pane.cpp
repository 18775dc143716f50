// Costs of the task pane's drawing on the program's pane (218 x 523, skin, seven items, help text).
#include "SamplePane.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

// The icon lists are declared before the bar, so they are destroyed after it.
struct ProgramPane
{
    TImageList icons16{16, 16};
    TImageList icons32{32, 32};
    TExBar bar{nullptr};

    ProgramPane()
    {
        exbar_sample::AddTestIcons(icons16);
        bar.resize(218, 523);
        exbar_sample::Fill(bar, icons16, icons32, &ExBarProgramSkin());
    }
};

void BM_FullRepaint(benchmark::State& state)
{
    ProgramPane pane;
    for (auto _ : state) {
        pane.bar.Repaint();
        benchmark::DoNotOptimize(pane.bar.PaintBox()->Buffer.constBits());
    }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

void BM_HoverChange(benchmark::State& state)
{
    ProgramPane pane;
    const auto* a = static_cast<TExMenuItem*>(pane.bar.Groups()->Items(0)->Item(0));
    const auto* b = static_cast<TExMenuItem*>(pane.bar.Groups()->Items(2)->Item(1));
    // The centres of two items in different groups: alternating between them makes each timed move
    // leave one item and enter the other, where repeating one point would not change the hover.
    const QPoint pa((a->HitRect.Left + a->HitRect.Right) / 2, (a->HitRect.Top + a->HitRect.Bottom) / 2);
    const QPoint pb((b->HitRect.Left + b->HitRect.Right) / 2, (b->HitRect.Top + b->HitRect.Bottom) / 2);
    bool toB = true;
    for (auto _ : state) {
        const QPoint p = toB ? pb : pa;
        pane.bar.MouseMove(0, p.x(), p.y());
        toB = !toB;
    }
}
BENCHMARK(BM_HoverChange)->Unit(benchmark::kMicrosecond);

void BM_AnimationTick(benchmark::State& state)
{
    ProgramPane pane;
    TExGroup* group = pane.bar.Groups()->Items(2);
    for (auto _ : state) {
        // A group at rest has no animation to step, so it is toggled with the timing paused. Its
        // timer is stopped because the loop itself makes the ticks.
        if (group->State == gsExpanded || group->State == gsCollapsed) {
            state.PauseTiming();
            group->Toggle();
            group->AnimTimer->stop();
            state.ResumeTiming();
        }
        group->AnimTimerTimer();
    }
}
BENCHMARK(BM_AnimationTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, which picks the platform plugin; offscreen needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must exist before the benchmarks run, since each builds a pane of widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
