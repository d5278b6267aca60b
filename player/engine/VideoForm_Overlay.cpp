// The on-screen display: status, time, the full panel and the subtitles, drawn over the
// picture by the video surface on every repaint.
#include "OverlayLayout.h"
#include "SubtitleFont.h"
#include "VideoForm.h"
#include "fcVideoOption.h"
#include "settings/store/ColorRef.h"
#include "engine/graph/VideoSurface.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>

namespace {
// SetOsdMode restarts the status countdown from this value on each call.
constexpr int OsdStatusSeconds = 5;
const QColor OsdGreen(0, 255, 0);
const QColor OsdRed(255, 0, 0);

// Fonts the display is designed with, resolved to the installed ones with the same look.
void registerFontSubstitutes() {
    // The static's initializer runs once, on the first paint; later calls do nothing.
    static const bool done = [] {
        // The bold face of OCR-A is installed as a family of its own; the regular one would
        // only be emboldened by the renderer.
        QFont::insertSubstitutions(QStringLiteral("OCR A Extended"),
                                   {QStringLiteral("OCRABold"), QStringLiteral("OCRA")});
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)done;
}

// Every display text uses this bold face, at a point size scaled by the frame.
QFont osdFont(int pointSize) {
    QFont font(QStringLiteral("OCR A Extended"));
    font.setBold(true);
    font.setPointSize(pointSize);
    return font;
}

struct RenderedText {
    QImage image;
    QRect ink; // the glyphs' box relative to the text's top-left corner
};

// Rendered texts, reused across repaints: glyphs above the painter's cache size are drawn as
// outlines, which at full screen costs more than the picture itself. Most texts repeat from
// one 200 ms refresh to the next.
RenderedText renderedText(const QString& text, const QFont& font, const QColor& colour, qreal dpr) {
    // The key's fields are joined with the 0x1f control character so two fields cannot run
    // together into another key. The colour includes alpha, and the device pixel ratio is part of
    // the key.
    static QHash<QString, RenderedText> cache;
    const QString key = text + QChar(0x1f) + font.key() + QChar(0x1f) +
                        colour.name(QColor::HexArgb) + QChar(0x1f) + QString::number(dpr);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QFontMetrics m(font);
    // The width adds a quarter of the font's widest glyph for ink that overhangs the advance, and
    // both sides are at least 1 so the image is never null. The image is size × dpr device pixels
    // and is told its ratio, so it paints at the logical size.
    const QSize size(qMax(1, m.horizontalAdvance(text) + m.maxWidth() / 4), qMax(1, m.height()));
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(colour);
    // Drawing at the ascent puts the line's top at the image's top.
    painter.drawText(QPoint(0, m.ascent()), text);
    painter.end();
    // On reaching 256 entries the whole cache is emptied rather than single texts evicted.
    if (cache.size() >= 256)
        cache.clear();
    // tightBoundingRect is relative to the baseline; moving it down by the ascent makes it
    // relative to the top-left corner, as ink needs.
    const RenderedText rendered{image, m.tightBoundingRect(text).translated(0, m.ascent())};
    cache.insert(key, rendered);
    return rendered;
}

// Text is placed by its top-left corner, like the canvas the layout was designed on.
void textOut(QPainter& canvas, int x, int y, const QString& text,
             QList<TfrmVideo::DrawnText>& drawn) {
    if (text.isEmpty())
        return;
    // Font and colour come from the painter's current state, so callers must set them first.
    const RenderedText rendered = renderedText(text, canvas.font(), canvas.pen().color(),
                                               canvas.device()->devicePixelRatioF());
    canvas.drawImage(QPoint(x, y), rendered.image);
    // The ink box in canvas coordinates is recorded for the debug log at the end of each paint.
    drawn.append({text, rendered.ink.translated(x, y)});
}

QSize textSize(const QFont& font, const QString& text) {
    const QFontMetrics m(font);
    return {m.horizontalAdvance(text), m.height()};
}
} // namespace

void TfrmVideo::SetOsdMode(int mode) {
    // The countdown restarts even when the mode is unchanged, so choosing the same mode shows the
    // status again. The previous mode is saved only on a real change, and mode 5 returns to it.
    FOsdCountdown = OsdStatusSeconds;
    if (mode == FOsdMode)
        return;
    FPrevOsdMode = FOsdMode;
    FOsdMode = static_cast<std::uint8_t>(mode);
}

void TfrmVideo::RefreshOverlay() {
    // No repaint is requested while the mouse is held down or a seek is running.
    if (FMouseDown || FSeeking)
        return;
    FDSVideoWindow->update();
}

void TfrmVideo::FDSVideoWindowOverlayUpdate(QPainter& canvas, const QRect& area) {
    // Nothing is drawn while dragging. The drawn-text list is cleared on each paint, so it holds
    // only this paint's texts.
    if (FDragging)
        return;
    registerFontSubstitutes();
    m_drawnTexts.clear();
    // f maps the design layout onto this area, and f.S scales a design size to it.
    const overlay::Frame f = overlay::MakeFrame(area);
    const TfcVideoOption* o = fcVideoOption;
    canvas.save();
    canvas.setBackgroundMode(Qt::TransparentMode);

    // An open menu replaces the status, the time and the panel; subtitles further down are still
    // drawn over it.
    const bool menuShown = FMenuMode != 0 && OnDrawMenu;
    if (menuShown)
        OnDrawMenu(canvas, f.scale, area);

    if (!menuShown && (FOsdMode == 3 || FOsdMode == 4 || FOsdMode == 5)) {
        canvas.setPen(OsdGreen);
        const bool autoHide = o && o->AutoHideMenu;
        // Mode 4 always shows the status. Modes 3 and 5 show it while the countdown is above 0, or
        // at any time when AutoHideMenu is off.
        if (FOsdMode == 4 || !autoHide || FOsdCountdown > 0) {
            const QString status =
                overlay::StatusText(GetPlayStateName(FPlayState), FPlayState, FRate);
            canvas.setFont(osdFont(f.S(37)));
            const QPoint at = overlay::StatusPos(f, canvas.fontMetrics().horizontalAdvance(status));
            textOut(canvas, at.x(), at.y(), status, m_drawnTexts);
        }
        int timeWidth = 0, timeHeight = 0;
        // The time is cut to eight characters. Its width and height stay 0 outside modes 3 and 4,
        // and the title's size and position below use them.
        if (FOsdMode == 3 || FOsdMode == 4) {
            const QString time = FTimeText.left(8);
            canvas.setFont(osdFont(f.S(32)));
            timeWidth = canvas.fontMetrics().horizontalAdvance(time);
            timeHeight = canvas.fontMetrics().height();
            const QPoint at = overlay::TimePos(f, timeWidth, timeHeight);
            textOut(canvas, at.x(), at.y(), time, m_drawnTexts);
            canvas.setFont(osdFont(f.S(24)));
            const QPoint label = overlay::TimeLabelPos(f, timeWidth);
            textOut(canvas, label.x(), label.y(), overlay::TimeLabel(FTimeMode), m_drawnTexts);
        }
        // Mode 5 is temporary: once the countdown has run out the previous mode is restored, and
        // the rest of this paint follows it.
        if (FOsdMode == 5 && FOsdCountdown <= 0)
            FOsdMode = FPrevOsdMode;

        if (FOsdMode == 4) {
            // Title, shrinking while it reaches into the time.
            const QString title =
                o && o->IsDescriptor ? o->MovieTitle : QFileInfo(FFileName).completeBaseName();
            const int titleSize = overlay::TitleSize(
                f, timeWidth, [&](int size) { return textSize(osdFont(size), title); });
            canvas.setFont(osdFont(titleSize));
            // The title is centred vertically on the time's row.
            textOut(canvas, f.L, f.T + (timeHeight - canvas.fontMetrics().height()) / 2, title,
                    m_drawnTexts);

            // Every segment is drawn green, and only while playing or paused is the segment
            // holding the position repainted red. The index from MarkerSegment is checked against
            // the list before use.
            for (const overlay::Segment& s : overlay::ProgressSegments(f))
                canvas.fillRect(s.rect, OsdGreen);
            // The progress area is stored again on each full-panel paint.
            FProgressRect = overlay::ProgressRect(f);
            if (FPlayState == psPause || FPlayState == psPlay) {
                const std::vector<overlay::Segment> segments = overlay::ProgressSegments(f);
                const int k = overlay::MarkerSegment(f, GetPosition(), FDuration);
                if (k >= 0 && k < int(segments.size()))
                    canvas.fillRect(segments[size_t(k)].rect, OsdRed);
            }

            const QString word = QStringLiteral("VOLUME");
            // The letter size is probed with the tight box of the whole word. letterWidth, the
            // widest single letter's advance, then sets where the info rows start right of the
            // letters.
            const int letterSize = overlay::VolumeLetterSize(f, [&](int size) {
                return QFontMetrics(osdFont(size)).tightBoundingRect(word).size();
            });
            const QFontMetrics letterMetrics(osdFont(letterSize));
            int letterWidth = 0;
            for (const QChar letter : word)
                letterWidth = qMax(letterWidth, letterMetrics.horizontalAdvance(letter));
            QString subtitle = QStringLiteral("OFF");
            // The first three characters of the current subtitle are dropped and the rest trimmed;
            // a value of three characters or fewer reads OFF.
            if (o && o->CurrentSubtitle.size() > 3)
                subtitle = o->CurrentSubtitle.mid(3).trimmed();
            // The Language row always reads N/A. The frame rate has three decimals, such as
            // 23.976.
            const std::pair<QString, QString> rows[] = {
                {QStringLiteral("Language"), QStringLiteral("N/A")},
                {QStringLiteral("Subtitle"), subtitle},
                {QStringLiteral("Format"),
                 overlay::AspectName(FDSVideoWindow->aspectMode(), FDSVideoWindow->customX(),
                                     FDSVideoWindow->customY())},
                {QStringLiteral("Resolution"),
                 QStringLiteral("%1x%2").arg(FVideoWidth).arg(FVideoHeight)},
                {QStringLiteral("FPS Rate"), QString::asprintf("%2.3f", FFrameRate)},
            };
            // Each size is probed with the widest label's advance and the tight height of all
            // labels and values together, so one size fits every row.
            const int rowSize =
                overlay::InfoRowSize(f, overlay::VolumeLettersRight(f, letterWidth), [&](int size) {
                    const QFontMetrics m(osdFont(size));
                    int widest = 0;
                    QString all;
                    for (const auto& [label, value] : rows) {
                        widest = qMax(widest, m.horizontalAdvance(label));
                        all += label + value;
                    }
                    return QSize(widest, m.tightBoundingRect(all).height());
                });
            canvas.setFont(osdFont(rowSize));
            const QFontMetrics metrics = canvas.fontMetrics();
            const std::vector<int> ys = overlay::InfoRowYs(f);
            for (size_t i = 0; i < ys.size(); ++i) {
                // Labels are right-aligned on one edge and values left-aligned on another.
                textOut(canvas,
                        overlay::InfoLabelRight(f) - metrics.horizontalAdvance(rows[i].first),
                        ys[i], rows[i].first, m_drawnTexts);
                textOut(canvas, overlay::InfoValueLeft(f), ys[i], rows[i].second, m_drawnTexts);
            }

            const QRect box = overlay::VolumeBox(f);
            // One-pixel lines are drawn across the volume box, then the red block fills from the
            // volume's top down to the box's bottom. QRect::bottom() is inclusive, hence the +1.
            for (int y : overlay::VolumeLines(f))
                canvas.fillRect(QRect(box.left(), y, box.width(), 1), OsdGreen);
            const int top = overlay::VolumeBlockTop(f, FVolume);
            canvas.fillRect(QRect(box.left(), top, box.width(), box.bottom() + 1 - top), OsdRed);
            canvas.setFont(osdFont(letterSize));
            const std::vector<QPoint> letters = overlay::VolumeLetters(f);
            // Each letter of VOLUME is drawn on its own, at its own position from VolumeLetters.
            for (int i = 0; i < word.size(); ++i)
                textOut(canvas, letters[size_t(i)].x(), letters[size_t(i)].y(), word.mid(i, 1),
                        m_drawnTexts);
        }
    }

    if (FSubtitleShown && o) {
        QFont font = SubtitleFont(o->SubtitleFont);
        canvas.setPen(colorFromColorRef(o->SubtitleFont.Color));
        // A configured size of 0 or less falls back to 20 points.
        const int points = o->SubtitleFont.Size > 0 ? o->SubtitleFont.Size : 20;
        int y = overlay::SubtitleBaseY(f);
        // Lines are laid from the last one upwards, starting at the base line. y is lowered by
        // each line's height before drawing, because textOut places text by its top.
        for (qsizetype i = FSubtitleLines.size() - 1; i >= 0; --i) {
            const QString& line = FSubtitleLines[i];
            // The entry list is padded with blank lines; they take no room at the bottom.
            if (line.trimmed().isEmpty())
                continue;
            // Each line is sized on its own by SubtitleSize, starting from the configured points
            // and probing with a copy of the font.
            const int size = overlay::SubtitleSize(f, points, [&](int s) {
                QFont probe = font;
                probe.setPointSize(s);
                return textSize(probe, line);
            });
            font.setPointSize(size);
            canvas.setFont(font);
            const QFontMetrics m = canvas.fontMetrics();
            y -= m.height();
            // Each line is centred across the frame's width.
            textOut(canvas, f.L + (f.W - m.horizontalAdvance(line)) / 2, y, line, m_drawnTexts);
        }
    }
    canvas.restore();
    // The logging runs only when debug output is enabled for the engine category, so the strings
    // are not built otherwise.
    if (lcEngine().isDebugEnabled()) {
        qCDebug(lcEngine).noquote() << QStringLiteral("osd paint %1x%2 texts %3")
                                           .arg(area.width())
                                           .arg(area.height())
                                           .arg(m_drawnTexts.size());
        for (const DrawnText& t : m_drawnTexts) {
            qCDebug(lcEngine).noquote() << QStringLiteral("osd text %1 %2 %3 %4 %5")
                                               .arg(t.ink.x())
                                               .arg(t.ink.y())
                                               .arg(t.ink.width())
                                               .arg(t.ink.height())
                                               .arg(t.text);
        }
    }
}
