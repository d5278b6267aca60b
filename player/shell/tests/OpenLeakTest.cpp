// One player opening the same short film a hundred times through the main window, as a user
// opening files one after another: every open must give back what the one before it held.
// GStreamer's object hooks count the live elements and pads; the picture goes to the video
// window's own surface and the sound to a fakesink.
#include "MainForm.h"
#include "ShellGlobals.h"
#include "ShellTestSupport.h"
#include "VideoForm.h"
#include "engine/graph/FilterGraph.h"
#include "engine/graph/GstSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gst/gst.h>
#include <gst/gsttracer.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

struct LiveObjects {
    int elements = -1;
    int pads = -1;
    bool operator==(const LiveObjects&) const = default;
};

// Elements and pads alive, counted from GStreamer's object hooks by a tracer of our own; the
// counters change on whichever thread makes or finalizes the object.
std::atomic<int> g_elements{0};
std::atomic<int> g_pads{0};

void countCreated(GObject*, GstClockTime, GstObject* object) {
    if (GST_IS_ELEMENT(object))
        ++g_elements;
    else if (GST_IS_PAD(object))
        ++g_pads;
}

void countDestroyed(GObject*, GstClockTime, GstObject* object) {
    if (GST_IS_ELEMENT(object))
        --g_elements;
    else if (GST_IS_PAD(object))
        --g_pads;
}

// Counts only what is made after this call.
void startCounting() {
    ui::ensureGstInit();
    const GType type =
        g_type_register_static_simple(GST_TYPE_TRACER, "TuvoObjectCounter", sizeof(GstTracerClass),
                                      nullptr, sizeof(GstTracer), nullptr, GTypeFlags(0));
    // Lives as long as the process: the hooks keep no reference of their own.
    auto* tracer = GST_TRACER(g_object_new(type, nullptr));
    gst_tracing_register_hook(tracer, "object-created", G_CALLBACK(&countCreated));
    gst_tracing_register_hook(tracer, "object-destroyed", G_CALLBACK(&countDestroyed));
}

LiveObjects liveObjects() {
    return {g_elements.load(), g_pads.load()};
}

// Resident memory of this process, in KiB, after the allocator has given back what it could.
qint64 residentKiB() {
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Preroll stalls seen by the graph (FilterGraph::renderFile), counted from its log; every
// message still goes on to the handler before.
int g_stalls = 0;
QtMessageHandler g_nextHandler = nullptr;

void countStalls(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("preroll stalled")))
        ++g_stalls;
    if (g_nextHandler)
        g_nextHandler(type, context, text);
}

int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System).size());
}

// A five-second film with sound at path; false when ffmpeg fails.
bool makeFilm(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QString("-v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                                   "-i sine=frequency=440 -t 5 -f mpeg -c:v mpeg1video -c:a mp2")
                                   .split(' ')
                               << path);
    return ffmpeg.waitForFinished(120'000) && ffmpeg.exitCode() == 0;
}

// Opens the film through the main window and waits until it plays; false when it does not.
bool openAndPlay(const QString& path) {
    frmMain->OpenMediaFile(path);
    auto* graph = dynamic_cast<ui::FilterGraph*>(&frmVideo->FFilterGraph());
    if (frmVideo->FPlayState != psPlay || !graph || !graph->pipeline())
        return false;
    return QTest::qWaitFor(
        [&] {
            GstState state = GST_STATE_NULL;
            return gst_element_get_state(graph->pipeline(), &state, nullptr, 0) ==
                       GST_STATE_CHANGE_SUCCESS &&
                   state == GST_STATE_PLAYING;
        },
        30'000);
}

class OpenLeak : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        startCounting();
        useFakeSinks();
        qunsetenv("TUVO_VIDEO_SINK"); // the picture goes to the video window's surface
    }
};

// Each open used to leave the audio chain's volume element and two pads behind (playbin adds
// its own volume for a sink without one, and never frees it).
TEST_F(OpenLeak, AHundredOpensLeaveNoElementPadOrMemoryBehind) {
    QTemporaryDir media;
    const QString film = media.filePath("film.mpg");
    ASSERT_TRUE(makeFilm(film));
    IsolatedUser user;
    ASSERT_TRUE(user.isValid());
    frmMain = new TfrmMain;
    const auto closeWindow = qScopeGuard([] {
        delete frmMain;
        frmMain = nullptr;
    });
    ASSERT_TRUE(frmMain->FormCreate({}));
    frmMain->show();
    g_stalls = 0;
    g_nextHandler = qInstallMessageHandler(&countStalls);
    const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(g_nextHandler); });

    ASSERT_TRUE(openAndPlay(film));
    const LiveObjects first = liveObjects();
    ASSERT_GT(first.elements, 0) << "the object hooks are not called";
    const int firstDescriptors = openDescriptors();
    const qsizetype firstChildren =
        frmMain->findChildren<QObject*>().size() + frmVideo->findChildren<QObject*>().size();
    // The allocator and the codecs take memory over the first opens that they keep for later
    // ones, so memory is compared from the 20th open on. A leak of 0.3 MB an open, as was
    // measured for the lost audio chains, would come to 24 MB by the 100th.
    qint64 warmKiB = -1;
    for (int open = 2; open <= 100; ++open) {
        ASSERT_TRUE(openAndPlay(film)) << "open " << open;
        if (open == 20)
            warmKiB = residentKiB();
    }

    // Objects a message or a worker still holds are given back once the loop has run.
    (void)QTest::qWaitFor([&] { return liveObjects() == first; }, 20'000);
    EXPECT_EQ(liveObjects().elements, first.elements);
    // A graph torn down in a stalled first preroll (see FilterGraph::renderFile) leaves two
    // pads inside GStreamer; that happens only under heavy load.
    EXPECT_GE(liveObjects().pads, first.pads);
    EXPECT_LE(liveObjects().pads, first.pads + 2 * g_stalls) << g_stalls << " stalls";
    // Under AddressSanitizer freed memory waits in its quarantine and the resident size only
    // grows; leaks are that build's own report at exit.
    if (!kAddressSanitizer) {
        EXPECT_LT(residentKiB() - warmKiB, 3 * 1024);
    }
    EXPECT_LE(openDescriptors(), firstDescriptors + 2); // a pipe or two may be in use right now
    EXPECT_EQ(frmMain->findChildren<QObject*>().size() + frmVideo->findChildren<QObject*>().size(),
              firstChildren);
}

} // namespace
