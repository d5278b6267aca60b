/*
 * Test doubles for the file graph, the DVD graph and the media detector, driven entirely by data
 * the test owns. The file graph and the detector read the same path-keyed table of ScriptedMedium
 * entries, and both graphs append to a GraphLog, so a test can check every render, join and seek
 * in call order. A test renders a path, runs the graph, then calls advance() to move the position.
 * Reaching the end either joins the queued file and fires onNextStarted, or stops and fires
 * onGraphComplete. The table and the log are held by reference and must outlive these objects.
 */
#pragma once
// Scripted graphs behind the engine's graph interfaces. A medium is a table entry; time only
// moves when the test calls advance(), so every step of the state machine is exact.
#include "engine/graph/PlaybackGraph.h"

#include <QMap>
#include <QStringList>

// One medium as the scripted objects see it. Brace initialization fills the fields in declaration
// order, so {60 * Second} sets only the duration and leaves a medium that the detector reads at 25
// fps, that has video and that renders.
struct ScriptedMedium {
    qint64 duration = 0;        // 100-ns units
    double detectorFps = 25;    // what the detector reports; < 0: the detector cannot read it
    bool frameDuration = false; // the graph answers a duration in frames (at trueFps)
    bool framePosition = false; // the graph answers a position in frames (at trueFps)
    // Rate used only by the graph's own frame conversions in duration(), currentPosition() and
    // setPosition(); the detector reports detectorFps instead.
    double trueFps = 25;
    // False makes basicVideo() fail and makes hasFilter() deny the video renderer.
    bool hasVideo = true;
    // False makes renderFile() fail for this path, although the detector still knows it.
    bool renders = true;
};

// What the graphs did, in order, shared by the file graph, the DVD graph and the detector.
struct GraphLog {
    // Entries such as "render a.mpg", "join b.mpg" or "dvd <path>", and "seek 5000" with the seek
    // given in milliseconds.
    QStringList calls;
    int opens = 0; // renderFile calls
    void add(const QString& call) { calls << call; }
};

class ScriptedFileGraph : public ui::IFilterGraph {
public:
    // Only references are kept, so a test may change media entries after construction and the
    // graph sees the change on its next lookup.
    ScriptedFileGraph(QMap<QString, ScriptedMedium>& media, GraphLog& log)
        : m_media(media), m_log(log) {}

    bool active = false;
    bool running = false;
    // Scales advance(). setRate() refuses zero and negative values, so backward play can never be
    // set here; a join or clear() puts it back to 1.
    double rate = 1.0;
    qint64 position = 0; // 100-ns units
    int volume = 0;      // hundredths of a decibel, last applied
    // Kept across renderFile() and clear(); only setTimeFormat() changes it.
    ui::TimeFormat format = ui::TimeFormat::MediaTime;
    QString current; // rendered file
    QString queued;  // file joined on at the end of the current one

    // Plays for ms of wall time at the graph's rate; the end of the medium goes on into the
    // queued file at its start and normal rate, or completes when none is queued.
    void advance(int ms) {
        if (!active || !running)
            return;
        // ms × 10,000 × rate in 100-ns units: advance(1000) at rate 2 adds 20,000,000, which is
        // two seconds.
        position += qint64(ms * 10'000 * rate);
        if (position < medium().duration)
            return;
        if (!queued.isEmpty()) {
            m_log.add("join " + queued);
            current = queued;
            queued.clear();
            // Any overshoot past the end is dropped, so the joined file starts at exactly zero.
            position = 0;
            rate = 1.0;
            if (onNextStarted)
                onNextStarted();
            return;
        }
        // Pinned to the end so that later reads never exceed the duration; the graph is stopped
        // before the completion callback runs.
        position = medium().duration;
        running = false;
        if (onGraphComplete)
            onGraphComplete();
    }
    // Looks the entry up by current on every call, so it follows a join without any copying.
    const ScriptedMedium& medium() const { return m_media[current]; }

    bool isActive() const override { return active; }
    void activate() override { active = true; }
    // Leaves active, format and volume as they are; release() adds the deactivation.
    void clear() override {
        running = false;
        current.clear();
        queued.clear();
        position = 0;
        rate = 1.0;
    }
    void release() override {
        clear();
        active = false;
    }
    void attachSurface(ui::VideoSurface*) override {}
    bool renderFile(const QString& path) override {
        // Counted and logged before the checks, so failed attempts count as opens too.
        ++m_log.opens;
        m_log.add("render " + path);
        if (!active || !m_media.contains(path) || !m_media[path].renders)
            return false;
        current = path;
        queued.clear();
        // Neither the rate, the time format nor the running flag is reset here.
        position = 0;
        return true;
    }
    bool basicVideo(int& width, int& height, int& bitRate) const override {
        if (!medium().hasVideo)
            return false;
        // The same 320 × 240 at 1,000,000 for every medium that has video.
        width = 320, height = 240, bitRate = 1'000'000;
        return true;
    }
    bool hasFilter(const QString& name) const override {
        return medium().hasVideo && name == QLatin1String("Video Renderer");
    }
    bool run() override {
        // Runs only while active, and the result tells the caller whether it took.
        running = active;
        return active;
    }
    bool pause() override {
        running = false;
        return active;
    }
    // Same as pause(): the position stays where it was.
    bool stop() override { return pause(); }
    bool setTimeFormat(ui::TimeFormat f) override {
        // Frame format is refused only when the medium offers neither frame duration nor frame
        // position; with just one of them, the other query still fails later. The format is stored
        // even when inactive, but false is returned then.
        if (f == ui::TimeFormat::Frame && !medium().frameDuration && !medium().framePosition)
            return false;
        format = f;
        return active;
    }
    bool duration(qint64& value) const override {
        if (!active || current.isEmpty())
            return false;
        if (format == ui::TimeFormat::Frame) {
            if (!medium().frameDuration)
                return false;
            // Truncated frame count: 30 s at 24 fps gives 720.
            value = qint64(medium().duration / 1e7 * medium().trueFps);
        } else {
            value = medium().duration;
        }
        return true;
    }
    bool currentPosition(qint64& value) const override {
        if (!active || current.isEmpty())
            return false;
        if (format == ui::TimeFormat::Frame) {
            if (!medium().framePosition)
                return false;
            // Truncated frame count: 30 s at 12.5 fps gives 375.
            value = qint64(position / 1e7 * medium().trueFps);
        } else {
            value = position;
        }
        return true;
    }
    bool setPosition(qint64 value) override {
        if (!active || current.isEmpty())
            return false;
        if (format == ui::TimeFormat::Frame)
            value = qint64(value / medium().trueFps * 1e7);
        // Clamped to the medium, so a seek to 1000 s in a 30-s file lands at 30 s, and a negative
        // one lands at 0.
        position = qBound<qint64>(0, value, medium().duration);
        m_log.add(QStringLiteral("seek %1").arg(position / 10'000));
        return true;
    }
    bool setRate(double r) override {
        if (!active || r <= 0)
            return false;
        rate = r;
        return true;
    }
    bool hasBasicAudio() const override { return active; }
    void setVolume(int hundredthsOfDb) override { volume = hundredthsOfDb; }
    void addSampleGrabber() override {}
    QImage grabFrame() const override { return {}; }
    void queueNext(const QString& path) override {
        // An unknown path or an inactive graph clears the queue instead of filling it.
        queued = active && m_media.contains(path) ? path : QString();
    }

private:
    QMap<QString, ScriptedMedium>& m_media;
    GraphLog& m_log;
};

class ScriptedDvdGraph : public ui::IDvdGraph {
public:
    explicit ScriptedDvdGraph(GraphLog& log) : m_log(log) {}

    bool active = false;
    bool running = false;
    double speed = 1.0; // negative backwards
    // 600 s; playAtTime() rejects any time at or past it.
    qint64 titleLength = 600 * 10'000'000ll;

    bool isActive() const override { return active; }
    void release() override { active = running = false; }
    void attachSurface(ui::VideoSurface*) override {}
    void renderDvdVideoVolume(const QString& path, ui::DvdRenderStatus& status) override {
        m_log.add("dvd " + path);
        // Rendering activates the navigator unconditionally; there is no failure case.
        active = true;
        status = {};
    }
    bool setDvdDirectory(const QString&) override { return active; }
    void setTimeCodeEvents(bool) override {}
    // Assigns and returns in one step, so the result is true only while active.
    bool run() override { return running = active; }
    bool pause() override {
        running = false;
        return active;
    }
    bool stop() override { return pause(); }
    bool setPosition(qint64) override { return active; }
    // Both directions record the speed the engine asks for, backwards as a negative value, and
    // accept it.
    qint32 playForwards(double s) override {
        speed = s;
        return ui::S_OK;
    }
    qint32 playBackwards(double s) override {
        speed = -s;
        return ui::S_OK;
    }
    qint32 playAtTime(const ui::DvdTimeCode& t) override {
        // Hours, minutes and seconds become 100-ns units, and frames are ignored. 0:11:40 gives
        // 7,000,000,000, which is past the 600-s title, so the result is E_INVALIDARG.
        const qint64 at = (qint64(t.hours) * 3600 + t.minutes * 60 + t.seconds) * 10'000'000;
        return at >= titleLength ? ui::E_INVALIDARG : ui::S_OK;
    }
    qint32 playChapterInTitle(int, int) override { return ui::S_OK; }
    qint32 playNextChapter() override { return ui::S_OK; }
    qint32 playPrevChapter() override { return ui::S_OK; }
    qint32 showRootMenu() override { return ui::S_OK; }
    // Fixed answers for any title number; success is reported only while active.
    bool titleInfo(int, ui::DvdTitleInfo& info) const override {
        info.fieldRate = 50;
        info.width = 720;
        info.height = 576;
        info.total = {0, 10, 0, 0};
        return active;
    }
    qint32 selectRelativeButton(ui::DvdRelativeButton) override { return ui::S_OK; }
    qint32 activateButton() override { return ui::S_OK; }
    qint32 selectAtPosition(QPoint) override { return ui::S_OK; }
    qint32 activateAtPosition(QPoint) override { return ui::S_OK; }
    qint32 selectSubpictureStream(int) override { return ui::S_OK; }
    qint32 setSubpictureState(bool) override { return ui::S_OK; }
    bool getState(ui::DvdPlaybackState&) const override { return active; }
    bool setState(const ui::DvdPlaybackState&, int) override { return active; }
    bool hasBasicAudio() const override { return active; }
    void setVolume(int) override {}

private:
    GraphLog& m_log;
};

class ScriptedDetector : public ui::IMediaDetector {
public:
    explicit ScriptedDetector(QMap<QString, ScriptedMedium>& media) : m_media(media) {}
    bool detect(const QString& path, double& fps, double& length) override {
        // Unknown paths and media scripted with a negative detectorFps report failure and leave
        // fps and length untouched.
        if (!m_media.contains(path) || m_media[path].detectorFps < 0)
            return false;
        fps = m_media[path].detectorFps;
        // Seconds: a duration of 60 × 10,000,000 gives 60.
        length = m_media[path].duration / 1e7;
        return true;
    }

private:
    QMap<QString, ScriptedMedium>& m_media;
};
