/*
 * Builds a scrolling form of editors from an element's readable GObject properties and writes
 * edits back on Apply. build makes one editor per shown property, chosen by kindOf, records each
 * in m_fields, fills them through readValues and ties each editor's edits to its field's changed
 * flag. The page is built lazily by GetPageInfo or Activate and torn down by Deactivate, which
 * also clears m_fields, so a later Activate rebuilds it with fresh values. Apply writes only
 * changed, enabled fields, then rereads every value so the form shows what the element holds.
 */
#include "ElementPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <algorithm>
#include <limits>

using filters::E_FAIL;
using filters::E_POINTER;
using filters::HRESULT;
using filters::S_FALSE;
using filters::S_OK;

namespace {

// A page taller than this scrolls.
constexpr int kMaxPageHeight = 420;

// Each kind maps to one editor widget in makeEditor; None marks a property that gets no row.
enum class Kind { None, Boolean, Integer, Wide, Real, Enum, String };

// Integers beyond the range of a spin box are edited as text.
Kind kindOf(const GParamSpec* pspec) {
    const GType type = G_PARAM_SPEC_VALUE_TYPE(pspec);
    if (type == G_TYPE_BOOLEAN)
        return Kind::Boolean;
    // A QSpinBox holds an int, so a uint whose maximum is above INT_MAX, such as 4294967295,
    // becomes Wide and is edited as text.
    if (type == G_TYPE_INT || type == G_TYPE_UINT)
        return type == G_TYPE_UINT && G_PARAM_SPEC_UINT(pspec)->maximum > unsigned(INT_MAX)
                   ? Kind::Wide
                   : Kind::Integer;
    if (type == G_TYPE_INT64 || type == G_TYPE_UINT64 || type == G_TYPE_LONG ||
        type == G_TYPE_ULONG)
        return Kind::Wide;
    if (type == G_TYPE_FLOAT || type == G_TYPE_DOUBLE)
        return Kind::Real;
    if (G_TYPE_IS_ENUM(type))
        return Kind::Enum;
    if (type == G_TYPE_STRING)
        return Kind::String;
    return Kind::None;
}

// "name" and "parent" belong to every element and are no setting of it.
bool shown(const GParamSpec* pspec) {
    const QByteArray name(pspec->name);
    return (pspec->flags & G_PARAM_READABLE) && name != "name" && name != "parent" &&
           kindOf(pspec) != Kind::None;
}

bool editable(GstElement* element, const GParamSpec* pspec) {
    if (!(pspec->flags & G_PARAM_WRITABLE) || (pspec->flags & G_PARAM_CONSTRUCT_ONLY))
        return false;
    // GstState orders NULL, READY, PAUSED, PLAYING, so a property mutable only in READY is greyed
    // while the element is PAUSED or PLAYING. This is judged once, when build runs.
    const GstState state = GST_STATE(element);
    if (pspec->flags & GST_PARAM_MUTABLE_READY)
        return state <= GST_STATE_READY;
    if (pspec->flags & GST_PARAM_MUTABLE_PAUSED)
        return state <= GST_STATE_PAUSED;
    return true;
}

std::vector<GParamSpec*> properties(GstElement* element) {
    guint count = 0;
    // The returned array belongs to the caller, its specs to the class; only the array is freed
    // below.
    GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count);
    std::vector<GParamSpec*> list;
    for (guint i = 0; i < count; ++i) {
        if (shown(specs[i]))
            list.push_back(specs[i]);
    }
    g_free(specs);
    return list;
}

QWidget* makeEditor(const GParamSpec* pspec) {
    switch (kindOf(pspec)) {
    case Kind::Boolean:
        return new QCheckBox;
    case Kind::Integer: {
        auto* box = new QSpinBox;
        // The uint branch casts to int without loss: kindOf sends a uint here only when its
        // maximum fits an int, and its minimum is never negative.
        if (G_IS_PARAM_SPEC_INT(pspec))
            box->setRange(G_PARAM_SPEC_INT(pspec)->minimum, G_PARAM_SPEC_INT(pspec)->maximum);
        else
            box->setRange(int(G_PARAM_SPEC_UINT(pspec)->minimum),
                          int(G_PARAM_SPEC_UINT(pspec)->maximum));
        return box;
    }
    case Kind::Real: {
        auto* box = new QDoubleSpinBox;
        box->setDecimals(3);
        if (G_IS_PARAM_SPEC_DOUBLE(pspec))
            box->setRange(G_PARAM_SPEC_DOUBLE(pspec)->minimum, G_PARAM_SPEC_DOUBLE(pspec)->maximum);
        else
            box->setRange(G_PARAM_SPEC_FLOAT(pspec)->minimum, G_PARAM_SPEC_FLOAT(pspec)->maximum);
        return box;
    }
    case Kind::Enum: {
        auto* box = new QComboBox;
        const GEnumClass* values = G_PARAM_SPEC_ENUM(pspec)->enum_class;
        // Each item shows the value's nick and carries the numeric value as data, which readValues
        // finds and Apply writes.
        for (guint i = 0; i < values->n_values; ++i)
            box->addItem(QString::fromUtf8(values->values[i].value_nick), values->values[i].value);
        return box;
    }
    case Kind::Wide:
    case Kind::String:
        return new QLineEdit;
    case Kind::None:
        break;
    }
    // Unreached from build, because properties() drops every spec whose kind is None.
    return nullptr;
}

} // namespace

// The reference taken here is dropped in the destructor, after the page's widgets are gone.
ElementPage::ElementPage(GstElement* element) : m_element(GST_ELEMENT(gst_object_ref(element))) {}

ElementPage::~ElementPage() {
    Deactivate();
    gst_object_unref(m_element);
}

// Judged by flags alone, so a property greyed only for the element's current state still counts.
bool ElementPage::hasEditableProperty(GstElement* element) {
    const std::vector<GParamSpec*> list = properties(element);
    return std::any_of(list.begin(), list.end(), [](const GParamSpec* pspec) {
        return (pspec->flags & G_PARAM_WRITABLE) && !(pspec->flags & G_PARAM_CONSTRUCT_ONLY);
    });
}

void ElementPage::build() {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget;
    auto* form = new QFormLayout(rows);
    // Cleared so a rebuild after Deactivate does not keep fields whose editors were deleted.
    m_fields.clear();
    for (GParamSpec* pspec : properties(m_element)) {
        QWidget* editor = makeEditor(pspec);
        editor->setObjectName(QString::fromUtf8(pspec->name));
        editor->setToolTip(QString::fromUtf8(g_param_spec_get_blurb(pspec)));
        editor->setEnabled(editable(m_element, pspec));
        form->addRow(QString::fromUtf8(pspec->name), editor);
        m_fields.push_back({pspec, editor});
    }
    scroll->setWidget(rows);
    m_page = scroll;
    // Filled before the signals below are connected, so loading values never marks a field
    // changed.
    readValues();

    // The first edit of a field marks it for Apply.
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        QWidget* e = m_fields[i].editor;
        // The index is captured rather than a reference, and each connection uses the scroll area
        // as context, so it dies with the page when Deactivate deletes it.
        const auto mark = [this, i] { m_fields[i].changed = true; };
        if (auto* b = qobject_cast<QCheckBox*>(e))
            QObject::connect(b, &QCheckBox::toggled, scroll, mark);
        else if (auto* s = qobject_cast<QSpinBox*>(e))
            QObject::connect(s, &QSpinBox::valueChanged, scroll, mark);
        else if (auto* d = qobject_cast<QDoubleSpinBox*>(e))
            QObject::connect(d, &QDoubleSpinBox::valueChanged, scroll, mark);
        else if (auto* c = qobject_cast<QComboBox*>(e))
            QObject::connect(c, &QComboBox::currentIndexChanged, scroll, mark);
        else if (auto* l = qobject_cast<QLineEdit*>(e))
            QObject::connect(l, &QLineEdit::textEdited, scroll, mark);
    }
}

void ElementPage::readValues() {
    for (Field& f : m_fields) {
        GValue value = G_VALUE_INIT;
        // The GValue takes the property's own type, which each branch below reads back with the
        // matching getter.
        g_value_init(&value, G_PARAM_SPEC_VALUE_TYPE(f.pspec));
        g_object_get_property(G_OBJECT(m_element), f.pspec->name, &value);
        QWidget* e = f.editor;
        // Blocking signals keeps these programmatic updates from setting the changed flags.
        const QSignalBlocker blocker(e);
        if (auto* b = qobject_cast<QCheckBox*>(e)) {
            b->setChecked(g_value_get_boolean(&value));
        } else if (auto* s = qobject_cast<QSpinBox*>(e)) {
            s->setValue(G_VALUE_HOLDS_INT(&value) ? g_value_get_int(&value)
                                                  : int(g_value_get_uint(&value)));
        } else if (auto* d = qobject_cast<QDoubleSpinBox*>(e)) {
            d->setValue(G_VALUE_HOLDS_DOUBLE(&value) ? g_value_get_double(&value)
                                                     : g_value_get_float(&value));
        } else if (auto* c = qobject_cast<QComboBox*>(e)) {
            // A value matching none of the enum's entries gives index -1, leaving the box blank.
            c->setCurrentIndex(c->findData(g_value_get_enum(&value)));
        } else if (auto* l = qobject_cast<QLineEdit*>(e)) {
            // Strings are shown as they are; wide integers get their text form, which Apply parses
            // back.
            gchar* text = G_VALUE_HOLDS_STRING(&value) ? g_value_dup_string(&value)
                                                       : g_strdup_value_contents(&value);
            l->setText(QString::fromUtf8(text));
            g_free(text);
        }
        g_value_unset(&value);
        // Reset on every read, which is how Apply clears the flags of the fields it wrote.
        f.changed = false;
    }
}

HRESULT ElementPage::GetPageInfo(filters::PageInfo* info) {
    if (!info)
        return E_POINTER;
    if (!m_page)
        build();
    // The cast holds because build always makes m_page a QScrollArea.
    const QSize hint = static_cast<QScrollArea*>(m_page.data())->widget()->sizeHint();
    info->title = GST_OBJECT_NAME(m_element);
    // Example: a form hint of 300 by 600 gives a page of 320 by 420; a narrow form still gets 240.
    info->width = std::max(hint.width() + 20, 240);
    info->height = std::min(hint.height(), kMaxPageHeight);
    return S_OK;
}

// A page removed by Deactivate is rebuilt here, so values are read afresh each activation.
HRESULT ElementPage::Activate(QWidget* parent) {
    if (!parent)
        return E_POINTER;
    if (!m_page)
        build();
    m_page->setParent(parent);
    m_page->show();
    return S_OK;
}

HRESULT ElementPage::Deactivate() {
    // Deleting the page also deletes every editor; the QPointer then reads null, which makes the
    // next GetPageInfo or Activate build again.
    delete m_page.data();
    m_fields.clear();
    return S_OK;
}

HRESULT ElementPage::Apply() {
    HRESULT result = S_OK;
    for (Field& f : m_fields) {
        // Greyed fields are skipped even when marked, so a value the state forbids is never
        // written.
        if (!f.changed || !f.editor->isEnabled())
            continue;
        QWidget* e = f.editor;
        GObject* object = G_OBJECT(m_element);
        const char* name = f.pspec->name;
        if (auto* b = qobject_cast<QCheckBox*>(e)) {
            // g_object_set reads its arguments through varargs, so each value is cast to the exact
            // C type the property expects.
            g_object_set(object, name, gboolean(b->isChecked()), nullptr);
        } else if (auto* s = qobject_cast<QSpinBox*>(e)) {
            if (G_IS_PARAM_SPEC_INT(f.pspec))
                g_object_set(object, name, gint(s->value()), nullptr);
            else
                g_object_set(object, name, guint(s->value()), nullptr);
        } else if (auto* d = qobject_cast<QDoubleSpinBox*>(e)) {
            if (G_IS_PARAM_SPEC_DOUBLE(f.pspec))
                g_object_set(object, name, gdouble(d->value()), nullptr);
            else
                g_object_set(object, name, gfloat(d->value()), nullptr);
        } else if (auto* c = qobject_cast<QComboBox*>(e)) {
            // Enum values travel as gint, the type an enum property takes through varargs.
            g_object_set(object, name, gint(c->currentData().toInt()), nullptr);
        } else if (auto* l = qobject_cast<QLineEdit*>(e);
                   l && G_PARAM_SPEC_VALUE_TYPE(f.pspec) == G_TYPE_STRING) {
            g_object_set(object, name, l->text().toUtf8().constData(), nullptr);
        } else if (auto* l = qobject_cast<QLineEdit*>(e)) {
            // g_param_value_validate returns true when it had to alter the value, so out-of-range
            // text is refused rather than clamped; the failure is reported while the remaining
            // fields are still applied.
            GValue value = G_VALUE_INIT;
            g_value_init(&value, G_PARAM_SPEC_VALUE_TYPE(f.pspec));
            // Wide integers go through the text form GStreamer reads them from.
            if (gst_value_deserialize(&value, l->text().toUtf8().constData()) &&
                !g_param_value_validate(f.pspec, &value))
                g_object_set_property(object, name, &value);
            else
                result = E_FAIL;
            g_value_unset(&value);
        }
    }
    // Rereading shows the element's real values, so a refused field reverts to what the element
    // still holds.
    readValues();
    return result;
}

// S_OK while any field holds an unapplied edit, S_FALSE otherwise.
HRESULT ElementPage::IsDirty() {
    return std::any_of(m_fields.begin(), m_fields.end(), [](const Field& f) { return f.changed; })
               ? S_OK
               : S_FALSE;
}
