// A virtual remote control for the tests: makes an input device through /dev/uinput with a
// remote's keys, prints its device node, then presses each key named on a line of standard
// input (KEY_PLAYPAUSE, ...) and answers "ok". The device goes away at end of input.
// Exit status 77 when /dev/uinput is missing or cannot be written (the test is skipped).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <string>
#include <unistd.h>

int main() {
    if (::access("/dev/uinput", W_OK) != 0) {
        std::fprintf(stderr, "uinput_remote: /dev/uinput: %s\n", std::strerror(errno));
        return 77;
    }
    libevdev* dev = libevdev_new();
    libevdev_set_name(dev, "Tuvo test remote");
    libevdev_enable_event_type(dev, EV_KEY);
    for (unsigned key : {KEY_PLAYPAUSE, KEY_PLAY, KEY_PAUSE, KEY_STOP, KEY_NEXTSONG,
                         KEY_PREVIOUSSONG, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_OK,
                         KEY_MENU, KEY_VOLUMEUP, KEY_VOLUMEDOWN, KEY_MUTE, KEY_RED})
        libevdev_enable_event_code(dev, EV_KEY, key, nullptr);
    libevdev_uinput* uidev = nullptr;
    const int rc = libevdev_uinput_create_from_device(dev, LIBEVDEV_UINPUT_OPEN_MANAGED, &uidev);
    if (rc < 0) {
        std::fprintf(stderr, "uinput_remote: no virtual device: %s\n", std::strerror(-rc));
        libevdev_free(dev);
        return rc == -ENOENT || rc == -ENODEV || rc == -EACCES ? 77 : 1;
    }
    std::printf("%s\n", libevdev_uinput_get_devnode(uidev));
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        const int code = libevdev_event_code_from_name(EV_KEY, line.c_str());
        if (code < 0) {
            std::printf("unknown %s\n", line.c_str());
        } else {
            for (int value : {1, 0}) {
                libevdev_uinput_write_event(uidev, EV_KEY, unsigned(code), value);
                libevdev_uinput_write_event(uidev, EV_SYN, SYN_REPORT, 0);
            }
            std::printf("ok\n");
        }
        std::fflush(stdout);
    }
    libevdev_uinput_destroy(uidev);
    libevdev_free(dev);
    return 0;
}
