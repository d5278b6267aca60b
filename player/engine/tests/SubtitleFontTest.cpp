// Subtitles in any language over the picture: every letter gets a real glyph, from the chosen
// face or, glyph by glyph, from the sans faces that hold Latin Extended, Cyrillic and Greek.
#include "SubtitleFont.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

const QString kLanguages[] = {
    QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy."), // Czech
    QStringLiteral(
        "Zażółć gęślą jaźń. Ľúbostný ŕ, Árvíztűrő tükörfúrógép"), // Polish, Slovak, Hungarian
    QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю."),
    QStringLiteral("Ξεσκεπάζω την ψυχοφθόρα βδελυγμία."),
    QStringLiteral("L’été dernier, un cœur… « Bonjour » — Ça va, Noël ?"),
};

TEST(SubtitleFont, EveryLetterHasAGlyphFromTheFaceOrTheSansFallbacks) {
    // The designed face, the display's own Latin-only faces, and a face that is not installed.
    for (const char* face : {"Arial", "OCR A Extended", "OCRA", "No Such Face"}) {
        SCOPED_TRACE(face);
        TFontValue value;
        value.Name = QString::fromLatin1(face);
        value.Bold = true;
        QFont font = SubtitleFont(value);
        font.setPointSize(28);
        QStringList allowed = SubtitleFallbackFaces;
        allowed << QFontInfo(QFont(value.Name)).family();
        for (const QString& text : kLanguages) {
            QTextLayout layout(text, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            for (const QGlyphRun& run : layout.glyphRuns()) {
                const QString family = run.rawFont().familyName();
                EXPECT_TRUE(allowed.contains(family, Qt::CaseInsensitive))
                    << family.toStdString() << " drew part of " << text.toStdString();
                for (const quint32 glyph : run.glyphIndexes())
                    EXPECT_NE(glyph, 0u) << "a blank box in " << text.toStdString();
            }
        }
    }
}

TEST(SubtitleFont, KeepsTheChosenFaceAndStyle) {
    TFontValue value;
    value.Name = QStringLiteral("Liberation Serif");
    value.Italic = value.Underline = true;
    const QFont font = SubtitleFont(value);
    EXPECT_EQ(font.families().first(), "Liberation Serif");
    EXPECT_TRUE(font.italic() && font.underline());
    EXPECT_FALSE(font.bold() || font.strikeOut());
    EXPECT_EQ(QFontInfo(font).family(), "Liberation Serif");
    EXPECT_EQ(SubtitleFont(TFontValue{}).families().first(), "Arial");
}

} // namespace
