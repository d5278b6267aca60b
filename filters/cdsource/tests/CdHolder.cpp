// A second process for the tests: starts the CD library on TUVO_CD_DEVICE and answers
// "open" (the handle of adapter 0, target 0), "close", and "lock NAME" (takes the named lock
// of the test's namespace and keeps it) one line at a time.
#include "CdLib.h"
#include "NamedLock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main() {
    if (!cdlib::CdLibStartup())
        return 1;
    int handle = 0;
    cdlib::NamedLock held;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "open") {
            cdlib::OpenRequest request;
            handle = cdlib::OpenCdDrive(&request);
            std::cout << handle << std::endl;
        } else if (line == "close") {
            cdlib::CloseCdDrive(handle);
            std::cout << "closed" << std::endl;
        } else if (line.rfind("lock ", 0) == 0) {
            const char* ns = std::getenv("TUVO_CDLIB_NAMESPACE");
            const bool ok = held.open(std::string(ns ? ns : "") + line.substr(5)) &&
                            held.wait(std::chrono::seconds(10));
            std::cout << (ok ? "locked" : "failed") << std::endl;
        }
    }
    cdlib::CdLibShutdown();
    return 0;
}
