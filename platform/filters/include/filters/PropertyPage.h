#pragma once
// The page interface through which a module offers a property page to the options dialog. The
// page builds its widgets under the given parent; this header needs no Qt Widgets.
#include "filters/BaseFilter.h"

#include <string>

class QWidget;

namespace filters {

struct PageInfo {
    std::string title;
    int width = 0;  // pixels the page needs
    int height = 0; // pixels the page needs
};

class PropertyPage {
public:
    virtual ~PropertyPage() = default;

    // The filter the page shows and edits (asked for its private interfaces); null detaches.
    virtual HRESULT Connect(BaseFilter* object) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT GetPageInfo(PageInfo* info) = 0;
    // Creates the page's widgets as children of `parent` and fills them.
    virtual HRESULT Activate(QWidget* parent) = 0;
    virtual HRESULT Deactivate() = 0; // destroys the widgets
    virtual HRESULT Apply() = 0;
    // S_OK when the page has changes not yet applied, S_FALSE when not.
    virtual HRESULT IsDirty() = 0;
};

} // namespace filters
