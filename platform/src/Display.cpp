#include "platform/Display.h"

#include "PlatformLog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// X11 last: its macros (None, Bool, Status, ...) would clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

namespace platform {
namespace {

// Errors of our own requests are counted here instead of reaching Xlib's default handler,
// which would end the process. The handler is process-wide, so these calls belong to one
// thread (the GUI thread).
int g_xErrors = 0;

int countXError(::Display*, XErrorEvent*) {
    ++g_xErrors;
    return 0;
}

// A connection of our own for the length of one call; $DISPLAY names the server.
class XConnection {
public:
    XConnection() {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name)
            return;
        m_display = XOpenDisplay(name);
        if (!m_display) {
            qCDebug(lcPlatform) << "cannot open X display" << name;
            return;
        }
        m_previousHandler = XSetErrorHandler(countXError);
        g_xErrors = 0;
    }
    ~XConnection() {
        if (!m_display)
            return;
        XSync(m_display, False);
        XCloseDisplay(m_display);
        XSetErrorHandler(m_previousHandler);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    ::Display* get() const { return m_display; }
    explicit operator bool() const { return m_display != nullptr; }
    // True when no request failed so far (waits for the server's answers).
    bool noErrors() const {
        XSync(m_display, False);
        return g_xErrors == 0;
    }

private:
    ::Display* m_display = nullptr;
    XErrorHandler m_previousHandler = nullptr;
};

// The screen resources and the output whose modes count: the primary output, else the
// first connected output that shows a picture, else the first connected one.
class RandrOutput {
public:
    explicit RandrOutput(::Display* dpy) : m_dpy(dpy) {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (!XRRQueryExtension(dpy, &eventBase, &errorBase) ||
            !XRRQueryVersion(dpy, &major, &minor))
            return;
        if (major < 1 || (major == 1 && minor < 2))
            return; // outputs and CRTCs came with RandR 1.2
        const bool hasPrimary = major > 1 || minor >= 3;
        m_root = DefaultRootWindow(dpy);
        // The current resources need no new probe of the monitors (which can take a second);
        // a server that never probed yet gets the full query.
        if (hasPrimary)
            m_res = XRRGetScreenResourcesCurrent(dpy, m_root);
        if (!pickOutput(hasPrimary)) {
            release();
            m_res = XRRGetScreenResources(dpy, m_root);
            pickOutput(hasPrimary);
        }
    }
    ~RandrOutput() { release(); }
    RandrOutput(const RandrOutput&) = delete;
    RandrOutput& operator=(const RandrOutput&) = delete;

    bool valid() const { return m_output != nullptr; }
    XRRScreenResources* resources() const { return m_res; }
    XRROutputInfo* output() const { return m_output; }

    const XRRModeInfo* modeInfo(RRMode id) const {
        for (int i = 0; i < m_res->nmode; ++i) {
            if (m_res->modes[i].id == id)
                return &m_res->modes[i];
        }
        return nullptr;
    }

private:
    bool usable(XRROutputInfo* info, bool needPicture) const {
        return info && info->connection == RR_Connected && info->nmode > 0 &&
               (!needPicture || info->crtc != 0);
    }

    bool pickOutput(bool hasPrimary) {
        if (!m_res)
            return false;
        if (hasPrimary) {
            if (const RROutput primary = XRRGetOutputPrimary(m_dpy, m_root); primary != 0) {
                XRROutputInfo* info = XRRGetOutputInfo(m_dpy, m_res, primary);
                if (usable(info, false)) {
                    m_output = info;
                    return true;
                }
                if (info)
                    XRRFreeOutputInfo(info);
            }
        }
        for (bool needPicture : {true, false}) {
            for (int i = 0; i < m_res->noutput; ++i) {
                XRROutputInfo* info = XRRGetOutputInfo(m_dpy, m_res, m_res->outputs[i]);
                if (usable(info, needPicture)) {
                    m_output = info;
                    return true;
                }
                if (info)
                    XRRFreeOutputInfo(info);
            }
        }
        return false;
    }

    void release() {
        if (m_output)
            XRRFreeOutputInfo(m_output);
        if (m_res)
            XRRFreeScreenResources(m_res);
        m_output = nullptr;
        m_res = nullptr;
    }

    ::Display* m_dpy;
    Window m_root = 0;
    XRRScreenResources* m_res = nullptr;
    XRROutputInfo* m_output = nullptr;
};

struct CrtcInfo {
    CrtcInfo(::Display* dpy, XRRScreenResources* res, RRCrtc crtc)
        : info(crtc ? XRRGetCrtcInfo(dpy, res, crtc) : nullptr) {}
    ~CrtcInfo() {
        if (info)
            XRRFreeCrtcInfo(info);
    }
    CrtcInfo(const CrtcInfo&) = delete;
    CrtcInfo& operator=(const CrtcInfo&) = delete;
    XRRCrtcInfo* info;
};

// Bits per pixel of the screen's default depth as stored in memory (32 for depth 24), the
// figure the Windows display settings give.
int screenBitsPerPixel(::Display* dpy) {
    const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    int bits = depth;
    int count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(dpy, &count)) {
        for (int i = 0; i < count; ++i) {
            if (formats[i].depth == depth)
                bits = formats[i].bits_per_pixel;
        }
        XFree(formats);
    }
    return bits;
}

// Whole hertz, rounded; 0 when the mode carries no timings (virtual servers).
int refreshHz(const XRRModeInfo& mode) {
    double lines = mode.vTotal;
    if (mode.modeFlags & RR_DoubleScan)
        lines *= 2;
    if (mode.modeFlags & RR_Interlace)
        lines /= 2;
    if (mode.hTotal == 0 || lines <= 0)
        return 0;
    return static_cast<int>(
        std::lround(static_cast<double>(mode.dotClock) / (mode.hTotal * lines)));
}

bool sideways(Rotation rotation) {
    return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
}

DisplayMode toDisplayMode(const XRRModeInfo& mode, int bits, bool rotated) {
    const int w = static_cast<int>(mode.width);
    const int h = static_cast<int>(mode.height);
    return DisplayMode{rotated ? h : w, rotated ? w : h, bits, refreshHz(mode)};
}

Rotation currentRotation(::Display* dpy, const RandrOutput& randr) {
    CrtcInfo crtc(dpy, randr.resources(), randr.output()->crtc);
    return crtc.info ? crtc.info->rotation : static_cast<Rotation>(RR_Rotate_0);
}

// Windows virtual-key codes without a rule in keysymOf, and their X keysyms.
struct VirtualKey {
    int code;
    KeySym sym;
};
constexpr VirtualKey kVirtualKeys[] = {
    {0x08, XK_BackSpace},   {0x09, XK_Tab},         {0x10, XK_Shift_L},
    {0x13, XK_Pause},       {0x14, XK_Caps_Lock},   {0x1B, XK_Escape},
    {0x20, XK_space},       {0x21, XK_Prior},       {0x22, XK_Next},
    {0x23, XK_End},         {0x24, XK_Home},        {0x25, XK_Left},
    {0x26, XK_Up},          {0x27, XK_Right},       {0x28, XK_Down},
    {0x2C, XK_Print},       {0x2D, XK_Insert},      {0x2E, XK_Delete},
    {0x5B, XK_Super_L},     {0x5C, XK_Super_R},     {0x5D, XK_Menu},
    {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},      {0x6C, XK_KP_Separator},
    {0x6D, XK_KP_Subtract}, {0x6E, XK_KP_Decimal},  {0x6F, XK_KP_Divide},
    {0x90, XK_Num_Lock},    {0x91, XK_Scroll_Lock}, {0xA0, XK_Shift_L},
    {0xA1, XK_Shift_R},     {0xA2, XK_Control_L},   {0xA3, XK_Control_R},
    {0xA4, XK_Alt_L},       {0xA5, XK_Alt_R},       {0xBA, XK_semicolon},
    {0xBB, XK_equal},       {0xBC, XK_comma},       {0xBD, XK_minus},
    {0xBE, XK_period},      {0xBF, XK_slash},       {0xC0, XK_grave},
    {0xDB, XK_bracketleft}, {0xDC, XK_backslash},   {0xDD, XK_bracketright},
    {0xDE, XK_apostrophe},
};

// Windows virtual-key code -> X keysym; NoSymbol when the key has no counterpart.
// `extended` picks the right-hand Ctrl/Alt and the keypad Enter, as the flag does on Windows.
KeySym keysymOf(int vk, bool extended) {
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= 0x70 && vk <= 0x87) // VK_F1..VK_F24
        return XK_F1 + (vk - 0x70);
    if (vk >= 0x60 && vk <= 0x69) // VK_NUMPAD0..9
        return XK_KP_0 + (vk - 0x60);
    if (vk == 0x0D)
        return extended ? XK_KP_Enter : XK_Return;
    if (vk == 0x11)
        return extended ? XK_Control_R : XK_Control_L;
    if (vk == 0x12)
        return extended ? XK_Alt_R : XK_Alt_L;
    for (const VirtualKey& key : kVirtualKeys) {
        if (key.code == vk)
            return key.sym;
    }
    return NoSymbol;
}

} // namespace

std::vector<DisplayMode> enumerateDisplayModes() {
    XConnection x;
    if (!x)
        return {};
    const RandrOutput randr(x.get());
    if (!randr.valid())
        return {};
    const int bits = screenBitsPerPixel(x.get());
    const bool rotated = sideways(currentRotation(x.get(), randr));
    std::vector<DisplayMode> modes;
    const XRROutputInfo* output = randr.output();
    for (int i = 0; i < output->nmode; ++i) {
        if (const XRRModeInfo* mode = randr.modeInfo(output->modes[i]))
            modes.push_back(toDisplayMode(*mode, bits, rotated));
    }
    return modes;
}

std::optional<DisplayMode> currentDisplayMode() {
    XConnection x;
    if (!x)
        return std::nullopt;
    const RandrOutput randr(x.get());
    if (!randr.valid())
        return std::nullopt;
    CrtcInfo crtc(x.get(), randr.resources(), randr.output()->crtc);
    if (!crtc.info || crtc.info->mode == None)
        return std::nullopt;
    const XRRModeInfo* mode = randr.modeInfo(crtc.info->mode);
    if (!mode)
        return std::nullopt;
    return toDisplayMode(*mode, screenBitsPerPixel(x.get()), sideways(crtc.info->rotation));
}

bool switchDisplayMode(const DisplayMode& wanted) {
    XConnection x;
    if (!x)
        return false;
    ::Display* dpy = x.get();
    const RandrOutput randr(dpy);
    if (!randr.valid() || randr.output()->crtc == 0)
        return false;
    if (wanted.bitsPerPixel != screenBitsPerPixel(dpy))
        return false; // an X screen keeps its depth
    XRRScreenResources* res = randr.resources();
    const RRCrtc crtcId = randr.output()->crtc;
    CrtcInfo crtc(dpy, res, crtcId);
    if (!crtc.info)
        return false;
    const bool rotated = sideways(crtc.info->rotation);

    RRMode modeId = None;
    const XRROutputInfo* output = randr.output();
    for (int i = 0; i < output->nmode && modeId == None; ++i) {
        const XRRModeInfo* mode = randr.modeInfo(output->modes[i]);
        if (mode && toDisplayMode(*mode, wanted.bitsPerPixel, rotated) == wanted)
            modeId = mode->id;
    }
    if (modeId == None)
        return false;
    if (modeId == crtc.info->mode)
        return true;

    // The screen must hold every lit CRTC: grow it before the switch, shrink it after.
    int needWidth = crtc.info->x + wanted.width;
    int needHeight = crtc.info->y + wanted.height;
    for (int i = 0; i < res->ncrtc; ++i) {
        if (res->crtcs[i] == crtcId)
            continue;
        CrtcInfo other(dpy, res, res->crtcs[i]);
        if (other.info && other.info->mode != None) {
            needWidth = std::max(needWidth, other.info->x + static_cast<int>(other.info->width));
            needHeight = std::max(needHeight, other.info->y + static_cast<int>(other.info->height));
        }
    }
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    const Window root = DefaultRootWindow(dpy);
    if (!XRRGetScreenSizeRange(dpy, root, &minWidth, &minHeight, &maxWidth, &maxHeight) ||
        needWidth > maxWidth || needHeight > maxHeight)
        return false;

    const int screen = DefaultScreen(dpy);
    const int oldWidth = DisplayWidth(dpy, screen);
    const int oldHeight = DisplayHeight(dpy, screen);
    // Millimetres keep the old pixel density.
    auto setScreenSize = [&](int width, int height) {
        const int mmWidth = DisplayWidthMM(dpy, screen) * width / std::max(oldWidth, 1);
        const int mmHeight = DisplayHeightMM(dpy, screen) * height / std::max(oldHeight, 1);
        XRRSetScreenSize(dpy, root, width, height, std::max(mmWidth, 1), std::max(mmHeight, 1));
    };

    XGrabServer(dpy);
    const bool grow = needWidth > oldWidth || needHeight > oldHeight;
    if (grow)
        setScreenSize(std::max(needWidth, oldWidth), std::max(needHeight, oldHeight));
    const Status status =
        XRRSetCrtcConfig(dpy, res, crtcId, CurrentTime, crtc.info->x, crtc.info->y, modeId,
                         crtc.info->rotation, crtc.info->outputs, crtc.info->noutput);
    const bool switched = status == RRSetConfigSuccess;
    if (switched && (needWidth != oldWidth || needHeight != oldHeight))
        setScreenSize(std::max(needWidth, minWidth), std::max(needHeight, minHeight));
    else if (!switched && grow)
        setScreenSize(oldWidth, oldHeight);
    XUngrabServer(dpy);
    return x.noErrors() && switched;
}

bool sendKeyCombo(int virtualKey, unsigned modifiers, bool extended) {
    XConnection x;
    if (!x)
        return false;
    ::Display* dpy = x.get();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &eventBase, &errorBase, &major, &minor))
        return false;

    const KeySym keySym = keysymOf(virtualKey, extended);
    const KeyCode key = keySym == NoSymbol ? 0 : XKeysymToKeycode(dpy, keySym);
    if (key == 0)
        return false;
    // Pressed in this order, released in the reverse one.
    const struct {
        KeyModifier flag;
        KeySym sym;
    } modifierTable[] = {{ModCtrl, XK_Control_L}, {ModShift, XK_Shift_L}, {ModAlt, XK_Alt_L}};
    KeyCode pressed[3] = {};
    int count = 0;
    for (const auto& m : modifierTable) {
        if (!(modifiers & m.flag))
            continue;
        const KeyCode code = XKeysymToKeycode(dpy, m.sym);
        if (code == 0)
            return false;
        pressed[count++] = code;
    }

    for (int i = 0; i < count; ++i)
        XTestFakeKeyEvent(dpy, pressed[i], True, CurrentTime);
    XTestFakeKeyEvent(dpy, key, True, CurrentTime);
    XTestFakeKeyEvent(dpy, key, False, CurrentTime);
    for (int i = count - 1; i >= 0; --i)
        XTestFakeKeyEvent(dpy, pressed[i], False, CurrentTime);
    XFlush(dpy);
    return x.noErrors();
}

} // namespace platform
