/*
 * Builds a default element name from a filter name, and finds the property page in a module whose
 * class identifier matches.
 */
#include "filters/Registration.h"

namespace filters {

// Appends the name to the fixed prefix. ASCII letters are lowercased, digits are kept, and every
// other byte is dropped, so "Mp3 Dec-2" appends "mp3dec2".
std::string defaultElementName(const std::string& filterName) {
    std::string name = "tuvo";
    for (const char c : filterName) {
        if (c >= 'A' && c <= 'Z')
            name += char(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            name += c;
    }
    return name;
}

// Returns a pointer into module.pages for the first match, or nullptr when no page matches. The
// pointer is valid only while that vector is left unchanged.
const PageRegistration* findPage(const ModuleRegistration& module, const CLSID& clsid) {
    for (const PageRegistration& page : module.pages) {
        if (page.clsid == clsid)
            return &page;
    }
    return nullptr;
}

} // namespace filters
