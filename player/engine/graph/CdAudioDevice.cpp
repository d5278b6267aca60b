/*
 * Plays audio CDs, or a .cue image, through a GStreamer pipeline. open() must run before any other
 * command: it picks the first drive and has readDisc fill m_trackSectors from the disc's table of
 * contents, with one sector count per track. Every track start builds a new pipeline through
 * startTrack. dropPipeline tears the pipeline down along with its bus watch. onBus goes on to the
 * next track when one ends. m_mode follows the commands: openDoor clears the track list, and
 * closeDoor reads the disc again.
 */
#include "CdAudioDevice.h"

#include "CdLib.h"
#include "Cdb.h"
#include "GstSupport.h"

#include <QDir>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A sector is 1/75 s.
qint64 sectorsToMs(qint64 sectors) {
    // 75 sectors make a second, so 22,500 sectors give 300,000 ms; integer division truncates, so
    // 1 sector gives 13 ms.
    return sectors * 1000 / 75;
}

// Near the start of a track "previous" goes to the track before.
constexpr qint64 kPreviousWindowMs = 2000;

// Sends a door request (CDROMEJECT, CDROMCLOSETRAY) to a real drive's node.
bool doorRequest(const QString& node, unsigned long request) {
    // The fd is closed whether or not the ioctl succeeds; a failed open or a failed ioctl both
    // give false.
    const int fd = ::open(node.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    const bool ok = fd >= 0 && ::ioctl(fd, request, 0) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

QString firstDrive() {
    const QString env = qEnvironmentVariable("TUVO_CD_DEVICE");
    if (!env.isEmpty())
        return env.section(QLatin1Char(';'), 0, 0);
    const QStringList nodes =
        QDir(QStringLiteral("/dev")).entryList({QStringLiteral("sr*")}, QDir::System, QDir::Name);
    return nodes.isEmpty() ? QString() : QStringLiteral("/dev/") + nodes.first();
}

} // namespace

CdAudioDevice::CdAudioDevice(QObject* parent) : QObject(parent) {}

CdAudioDevice::~CdAudioDevice() {
    dropPipeline();
}

bool CdAudioDevice::open() {
    m_opened = true;
    m_device = firstDrive();
    // Only the text before the first comma is tested, so an entry "disc.cue,x" counts as an image
    // and gets no door ioctls.
    m_isImage = m_device.section(QLatin1Char(','), 0, 0)
                    .endsWith(QLatin1String(".cue"), Qt::CaseInsensitive);
    // m_opened stays true even when no drive is found.
    if (m_device.isEmpty()) {
        m_mode = NotReady;
        return false;
    }
    readDisc();
    return true;
}

// The TOC through the CD library; the handle is closed again at once, so that the source
// element can open the drive for playing.
bool CdAudioDevice::readDisc() {
    // Resetting first means every early return leaves no tracks, track 0 and NotReady, unless the
    // tray turns out to be open.
    m_trackSectors.clear();
    m_track = 0;
    m_mode = NotReady;
    if (!m_isImage && !m_device.isEmpty()) {
        const int fd = ::open(m_device.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) {
            const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
            ::close(fd);
            if (status == CDS_TRAY_OPEN) {
                m_mode = Open;
                return false;
            }
        }
    }
    // A library that fails to start leaves the device NotReady with no tracks.
    if (!cdlib::CdLibStartup())
        return false;
    cdlib::CdDeviceList list;
    cdlib::ListCdDrives(&list);
    if (list.count > 0) {
        cdlib::OpenRequest request;
        // The library's first listed drive is the one read; it is not matched against m_device.
        request.adapter = list.devices[0].adapter;
        request.target = list.devices[0].target;
        request.lun = list.devices[0].lun;
        request.tuning1 = 1;
        request.tuning2 = 3;
        if (const int handle = cdlib::OpenCdDrive(&request)) {
            std::vector<uint8_t> toc(cdlib::kTocBytes, 0);
            cdlib::SetCdOption(handle, cdlib::kOptionMsf, 0);
            if (cdlib::ReadCdToc(handle, toc.data()) == cdlib::SS_COMP) {
                // Byte 3 is taken as the last track number, capped at 99. Each length is the next
                // entry's address minus this one, and 0 when the addresses do not increase:
                // addresses 150 and 22,650 give track 1 22,500 sectors.
                const int last = std::min<int>(toc[3], 99);
                const auto address = [&](int i) { return cdlib::tocAddress(toc.data(), i); };
                for (int i = 0; i < last; ++i)
                    m_trackSectors.push_back(
                        address(i + 1) > address(i) ? address(i + 1) - address(i) : 0);
            }
            cdlib::CloseCdDrive(handle);
        }
    }
    // Shutdown runs whether or not a drive was opened.
    cdlib::CdLibShutdown();
    if (m_trackSectors.empty())
        return false;
    m_track = 1;
    m_mode = Stopped;
    return true;
}

qint64 CdAudioDevice::trackLengthMs(int track) const {
    if (track < 1 || track > trackCount())
        return 0;
    return sectorsToMs(m_trackSectors[size_t(track - 1)]);
}

qint64 CdAudioDevice::discLengthMs() const {
    qint64 sectors = 0;
    for (const uint32_t s : m_trackSectors)
        sectors += s;
    return sectorsToMs(sectors);
}

qint64 CdAudioDevice::positionMs() const {
    gint64 position = 0;
    // Without a pipeline, or when the query fails, the position is 0; nanoseconds are converted to
    // ms.
    if (!m_pipeline || !gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position))
        return 0;
    return position / GST_MSECOND;
}

void CdAudioDevice::dropPipeline() {
    // The watch goes before the pipeline, so onBus cannot run on a pipeline that is being freed.
    if (m_busWatch)
        g_source_remove(m_busWatch);
    m_busWatch = 0;
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    m_pipeline = nullptr;
}

bool CdAudioDevice::startTrack(int track, bool playing) {
    // m_track changes even when building the pipeline fails.
    dropPipeline();
    m_track = track;
    ui::ensureGstInit();
    GstElement* source = gst_element_factory_make("tuvotrevaksource", nullptr);
    GstElement* parser = gst_element_factory_make("wavparse", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    QByteArray sinkText = ui::sinkDescriptionFromEnv("TUVO_AUDIO_SINK");
    if (sinkText.isEmpty())
        sinkText = "autoaudiosink";
    GstElement* sink = ui::sinkFromDescription(sinkText, "CD audio");
    // Either every element exists or none is kept: the ones already made are unreffed, since no
    // bin owns them yet.
    if (!source || !parser || !convert || !resample || !sink) {
        for (GstElement* e : {source, parser, convert, resample, sink})
            if (e)
                gst_object_unref(e);
        return false;
    }
    g_object_set(source, "device", m_device.toUtf8().constData(), "tracks",
                 QByteArray::number(track).constData(), nullptr);
    m_pipeline = gst_pipeline_new("CD player");
    gst_bin_add_many(GST_BIN(m_pipeline), source, parser, convert, resample, sink, nullptr);
    // The bin now owns the elements, so dropPipeline frees them together with the pipeline.
    if (!gst_element_link_many(source, parser, convert, resample, sink, nullptr)) {
        dropPipeline();
        return false;
    }
    GstBus* bus = gst_element_get_bus(m_pipeline);
    m_busWatch = gst_bus_add_watch(bus, &CdAudioDevice::onBus, this);
    gst_object_unref(bus);
    if (!ui::requestState(m_pipeline, playing ? GST_STATE_PLAYING : GST_STATE_PAUSED)) {
        dropPipeline();
        return false;
    }
    // A start in the paused state counts as Stopped.
    m_mode = playing ? Playing : Stopped;
    return true;
}

// On the GUI thread (the main loop serves the bus watch).
gboolean CdAudioDevice::onBus(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<CdAudioDevice*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        // End of stream while Playing moves to the next track; on the last track, or in any other
        // mode, the device stops. notify is emitted in both cases.
        if (self->m_mode == Playing && self->m_track < self->trackCount())
            self->startTrack(self->m_track + 1, true);
        else
            self->stop();
        emit self->notify();
        break;
    case GST_MESSAGE_ERROR:
        self->dropPipeline();
        self->m_mode = Stopped;
        emit self->notify();
        return G_SOURCE_REMOVE;
    default:
        break;
    }
    return G_SOURCE_CONTINUE;
}

bool CdAudioDevice::play() {
    if (m_mode == Playing)
        return true;
    if (m_mode == Paused)
        return resume();
    if (m_mode != Stopped)
        return false;
    // With no track chosen yet, play starts at track 1.
    return startTrack(m_track < 1 ? 1 : m_track, true);
}

bool CdAudioDevice::pause() {
    if (m_mode != Playing || !m_pipeline)
        return false;
    ui::requestState(m_pipeline, GST_STATE_PAUSED);
    m_mode = Paused;
    return true;
}

bool CdAudioDevice::resume() {
    if (m_mode != Paused || !m_pipeline)
        return false;
    ui::requestState(m_pipeline, GST_STATE_PLAYING);
    m_mode = Playing;
    return true;
}

bool CdAudioDevice::stop() {
    // Stop is allowed from Stopped too, and it drops a pipeline that was left paused.
    if (m_mode != Playing && m_mode != Paused && m_mode != Stopped)
        return false;
    dropPipeline();
    m_mode = Stopped;
    return true;
}

bool CdAudioDevice::next() {
    if (m_mode != Playing && m_mode != Paused && m_mode != Stopped)
        return false;
    if (m_track >= trackCount())
        return false;
    const bool playing = m_mode == Playing;
    // Outside Playing only the track number moves and the pipeline goes; nothing sounds until a
    // play.
    if (!playing) {
        dropPipeline();
        m_track += 1;
        return true;
    }
    return startTrack(m_track + 1, true);
}

bool CdAudioDevice::previous() {
    if (m_mode != Playing && m_mode != Paused && m_mode != Stopped)
        return false;
    // Within 2 s of a track's start, previous goes one track back; otherwise it restarts the
    // current track. On track 4 at 1.5 s it gives track 3, and at 10 s it gives track 4. Without a
    // pipeline the position reads 0, so the target is always the track before.
    const int target = positionMs() < kPreviousWindowMs && m_track > 1 ? m_track - 1 : m_track;
    if (m_mode != Playing) {
        dropPipeline();
        m_track = target;
        return true;
    }
    return startTrack(target, true);
}

bool CdAudioDevice::openDoor() {
    if (m_device.isEmpty())
        return false;
    dropPipeline();
    // For an image there is no ioctl; only the state changes.
    if (!m_isImage && !doorRequest(m_device, CDROMEJECT))
        return false;
    m_trackSectors.clear();
    m_track = 0;
    m_mode = Open;
    return true;
}

bool CdAudioDevice::closeDoor() {
    if (m_device.isEmpty() || m_mode != Open)
        return false;
    if (!m_isImage && !doorRequest(m_device, CDROMCLOSETRAY))
        return false;
    // readDisc sets the final mode, and closeDoor still returns true when no disc is read.
    m_mode = NotReady;
    readDisc();
    return true;
}
