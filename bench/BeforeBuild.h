#pragma once
// The modules of another build, to measure a change against the revision before it in the same
// run: TUVO_BENCH_BEFORE_DIR names that build's folder (holding lib/gstreamer-1.0 and
// lib/engines). Its processes get their own plugin registry, since the modules share names.
#include <cstdlib>
#include <string>

// The environment assignments that point a shell command at that build; empty when none is
// named.
inline std::string beforeBuildEnvironment() {
    const char* dir = std::getenv("TUVO_BENCH_BEFORE_DIR");
    if (!dir || !*dir)
        return {};
    const std::string d = dir;
    return "GST_PLUGIN_PATH='" + d + "/lib/gstreamer-1.0' TUVO_ENGINE_DIR='" + d +
           "/lib/engines' GST_REGISTRY='" + d + "/bench-registry.bin' ";
}
