#pragma once
// What a filter module declares about itself: one entry per filter (class id, name, merit, pins
// with their media types, factory) and per property page. The module defines
// tuvoModuleRegistration(); the platform host reads it when it loads the module.
#include "filters/BaseFilter.h"
#include "filters/PropertyPage.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace filters {

inline constexpr uint32_t MERIT_PREFERRED = 0x800000;
inline constexpr uint32_t MERIT_NORMAL = 0x600000;
inline constexpr uint32_t MERIT_UNLIKELY = 0x400000;
inline constexpr uint32_t MERIT_DO_NOT_USE = 0x200000;
inline constexpr uint32_t MERIT_SW_COMPRESSOR = 0x100000;
inline constexpr uint32_t MERIT_HW_COMPRESSOR = 0x100050;

enum class PinDirection;

// GUID_NULL as subtype stands for any subtype of the major type.
struct RegPinType {
    Guid majorType;
    Guid subType;
};

struct RegPin {
    std::string name;
    bool output = false;
    bool rendered = false;
    bool zero = false; // the filter may have no instance of the pin
    bool many = false; // the filter may have several instances
    std::string connectsToPin;
    std::vector<RegPinType> types;
    // Caps of the element's pad template in the platform's text form; empty derives them from
    // `types`. For pins whose registered types name a different family than the stream they
    // really carry.
    std::string platformCaps;
};

// Creates a filter; on failure returns null and sets *result (E_FAIL, E_OUTOFMEMORY, ...).
using FilterFactory = std::unique_ptr<BaseFilter> (*)(HRESULT* result);
using PageFactory = std::unique_ptr<PropertyPage> (*)();

// A text setting the platform shows as an element property ("device", "tracks", "uri").
// The filter reads its settings when it is created; a change while the element is stopped
// creates the filter again with the new values at the next start.
struct FilterSetting {
    std::string name;
    std::string blurb;
    std::string defaultValue;
};
using FilterSettings = std::map<std::string, std::string>; // name -> value, every setting
using SettingsFilterFactory = std::unique_ptr<BaseFilter> (*)(const FilterSettings& settings,
                                                              HRESULT* result);

// A setting of the module offered as an integer property of the filter's element. The value
// lives in the module (one per process, like the settings its pages edit), not in the element.
struct IntProperty {
    std::string name; // lower case, words joined by '-'
    std::string blurb;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t defaultValue = 0;
    int32_t (*get)() = nullptr;
    void (*set)(int32_t value) = nullptr;
};

struct FilterRegistration {
    CLSID clsid;
    std::string name;
    uint32_t merit = MERIT_DO_NOT_USE;
    // In the order of the filter's GetPin indexes.
    std::vector<RegPin> pins;
    FilterFactory factory = nullptr;
    // Element name in the platform registry; empty derives it from `name`.
    std::string elementName;
    // Element class for the platform registry ("Codec/Decoder/Audio", ...); empty: "Filter".
    std::string category;
    // What the element does, for the platform registry; empty: the filter name.
    std::string description;
    // Settings as element properties; with them, `settingsFactory` creates the filter.
    std::vector<FilterSetting> settings;
    SettingsFilterFactory settingsFactory = nullptr;
    // URI schemes the element reads as a source; the URI goes to the setting "uri".
    std::vector<std::string> uriProtocols;
    // Module-wide integer settings as element properties (after the text settings).
    std::vector<IntProperty> properties;
};

struct PageRegistration {
    CLSID clsid;
    std::string name;
    PageFactory factory = nullptr;
};

struct ModuleRegistration {
    std::string moduleName; // the module's file name without "lib" and ".so"
    std::vector<FilterRegistration> filters;
    std::vector<PageRegistration> pages;
    // Called once when the platform loads the module, before any filter is created.
    void (*onLoad)() = nullptr;
};

// Lower case letters and digits of `filterName` (others dropped), prefixed "tuvo".
std::string defaultElementName(const std::string& filterName);

const PageRegistration* findPage(const ModuleRegistration& module, const CLSID& clsid);

} // namespace filters

// Defined once in every module.
const filters::ModuleRegistration& tuvoModuleRegistration();
