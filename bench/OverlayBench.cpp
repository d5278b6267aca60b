// The on-screen display: one full-panel overlay (status, time, title, 100 progress segments,
// information rows, volume bar) with two subtitle lines, drawn at 1920 x 1080 as a repaint
// draws it. The peer is the other half of every repaint measured in the same run: painting a
// 1280 x 720 frame scaled into the same 1920 x 1080 surface. The ratio is the display's share
// of a repaint.
#include "VideoForm.h"
#include "fcVideoOption.h"
#include "engine/graph/VideoSurface.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

QApplication* application() {
    static QApplication* app = nullptr;
    if (!app) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "tuvo_bench";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    return app;
}

void BM_OverlayRepaint_ours(benchmark::State& state) {
    application();
    static TfcVideoOption options;
    fcVideoOption = &options;
    options.IsDescriptor = true;
    options.MovieTitle = QStringLiteral("Tuvo Demo Movie");
    options.CurrentSubtitle = QStringLiteral("ENG English");
    TfrmVideo video;
    video.FOsdMode = 4;
    video.FPlayState = psPlay;
    video.FTimeMode = 2;
    video.FTimeText = QStringLiteral("00:12:34");
    video.FVolume = 9;
    video.FVideoWidth = 1280;
    video.FVideoHeight = 720;
    video.FFrameRate = 25.0;
    video.FSubtitleShown = true;
    video.FSubtitleLines = {QString(), QString(), QString(),
                            QStringLiteral("These are test patterns"),
                            QStringLiteral("with a tone at 440 Hz.")};
    QImage target(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        video.FDSVideoWindowOverlayUpdate(painter, target.rect());
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    fcVideoOption = nullptr;
}
BENCHMARK(BM_OverlayRepaint_ours)->Name("OverlayRepaint/ours")->Unit(benchmark::kMicrosecond);

void BM_OverlayRepaint_peer(benchmark::State& state) {
    application();
    QImage frame(1280, 720, QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            frame.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    QImage target(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(target.rect(), frame);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_OverlayRepaint_peer)->Name("OverlayRepaint/peer")->Unit(benchmark::kMicrosecond);

} // namespace
