// The subtitle font controls: they edit the font dialog's font, which the option store
// copies as the subtitle font, and the preview label.
#include "ColorBox.h"
#include "OptionForm.h"

#include <QFontComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>

namespace {

// A size of 0 or less leaves QFont's default point size in place; colour and charset are not
// carried over, so updateDemoSub sets the colour through the palette instead.
QFont toQFont(const TFontValue& value) {
    QFont font(value.Name);
    if (value.Size > 0)
        font.setPointSize(value.Size);
    font.setBold(value.Bold);
    font.setItalic(value.Italic);
    font.setUnderline(value.Underline);
    font.setStrikeOut(value.StrikeOut);
    return font;
}

} // namespace

// Refreshes the preview from dlgFont and the background box; a negative (system) colour value
// shows as black, because that is what colorFromColorRef gives for it.
void TfrmOptions::updateDemoSub() {
    lblDemoSub->setFont(toQFont(dlgFont));
    QPalette palette = lblDemoSub->palette();
    palette.setColor(QPalette::WindowText, colorFromColorRef(dlgFont.Color));
    palette.setColor(QPalette::Window, colorFromColorRef(cmbBackColor->selected()));
    lblDemoSub->setPalette(palette);
}

void TfrmOptions::btnFontClick() {
    bool confirmed = false;
    const QFont chosen = QFontDialog::getFont(&confirmed, toQFont(dlgFont), this);
    if (!confirmed)
        return;
    dlgFont.Name = chosen.family();
    // Raises any size below 8 to 8, which also covers pointSize() returning -1 for a font whose
    // size was set in pixels.
    dlgFont.Size = std::max(8, chosen.pointSize());
    dlgFont.Bold = chosen.bold();
    dlgFont.Italic = chosen.italic();
    dlgFont.Underline = chosen.underline();
    dlgFont.StrikeOut = chosen.strikeOut();
    updateDemoSub();
    // While the controls are synced, the blockers stop their change signals, so the handlers below
    // do not write back into dlgFont and redraw the preview again.
    const QSignalBlocker name(cmbFontName);
    const QSignalBlocker size(speFontSize);
    const QSignalBlocker colour(cmbFontColor);
    cmbFontName->setEditText(dlgFont.Name);
    speFontSize->setValue(dlgFont.Size);
    cmbFontColor->setSelected(dlgFont.Color);
}

void TfrmOptions::cmbFontNameChange() {
    dlgFont.Name = cmbFontName->currentText();
    updateDemoSub();
}

void TfrmOptions::speFontSizeChange() {
    dlgFont.Size = speFontSize->value();
    updateDemoSub();
}

void TfrmOptions::cmbFontColorChange() {
    dlgFont.Color = cmbFontColor->selected();
    updateDemoSub();
}

void TfrmOptions::cmbBackColorChange() {
    updateDemoSub();
}
