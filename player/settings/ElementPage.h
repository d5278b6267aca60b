#pragma once
// A property page made from an element's GObject properties, for elements whose module offers
// no page of its own: numbers, booleans, enumerations and strings. Read-only properties, and
// those the element's current state does not let change, are shown greyed. Edits stay on the
// page until Apply sets them on the element, which may be running.
#include "filters/PropertyPage.h"

#include <QPointer>
#include <QWidget>
#include <gst/gst.h>
#include <vector>

class ElementPage : public filters::PropertyPage {
public:
    explicit ElementPage(GstElement* element); // keeps a reference
    ~ElementPage() override;

    // Whether the element has a property the page can edit.
    static bool hasEditableProperty(GstElement* element);

    filters::HRESULT Connect(filters::BaseFilter*) override { return filters::S_OK; }
    filters::HRESULT Disconnect() override { return filters::S_OK; }
    filters::HRESULT GetPageInfo(filters::PageInfo* info) override;
    filters::HRESULT Activate(QWidget* parent) override;
    filters::HRESULT Deactivate() override;
    filters::HRESULT Apply() override;
    filters::HRESULT IsDirty() override;

private:
    struct Field {
        GParamSpec* pspec; // owned by the element's class
        QWidget* editor;  // child of m_page; its object name is the property's name
        bool changed = false;
    };
    void build();
    void readValues();

    GstElement* m_element;
    QPointer<QWidget> m_page;
    std::vector<Field> m_fields;
};
