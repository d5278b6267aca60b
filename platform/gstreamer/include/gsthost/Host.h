#pragma once
// Filter modules as platform plugins: every filter a module registers becomes an element whose
// pads are the filter's pins. The element class carries the filter's class id as metadata
// "tuvo-clsid".
#include "filters/Registration.h"

#include <gst/gst.h>
#include <memory>
#include <string_view>

namespace gsthost {

// Registers one element per filter of the module; called from the module's plugin_init.
gboolean registerModule(GstPlugin* plugin, const filters::ModuleRegistration& module);

// A new element for the filter class, found through the registry's element factories; null when
// no factory carries that class id (or the filter cannot be created).
GstElement* createElementByClassId(const filters::CLSID& clsid, const char* name = nullptr);

// The filter inside an element made by any module; null for other elements.
filters::BaseFilter* hostedFilter(GstElement* element);
// A property page the element's module offers under `clsid`; null when none.
std::unique_ptr<filters::PropertyPage> createPropertyPage(GstElement* element,
                                                          const filters::CLSID& clsid);

// Writes text to the module's debug category ("tuvo-<module>"); the sink a module installs
// for its trace "debugger output".
void moduleDebugOutput(std::string_view text);

} // namespace gsthost
