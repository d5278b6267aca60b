#pragma once
// Where the multiplexer core's diagnostics go. The filter forwards them to the module trace;
// the core never formats output itself.
#include <string_view>

namespace zentor {

// Message types of the module trace, as bits of its type mask.
enum class TraceType : unsigned {
    Timing = 0x01,
    Trace = 0x02,
    Memory = 0x04,
    Locking = 0x08,
    Error = 0x10,
};

class TraceSink {
public:
    virtual ~TraceSink() = default;
    // level: the lowest level (0) is shown by default, higher ones only when configured.
    virtual void traceLog(TraceType type, int level, std::string_view message) = 0;
};

} // namespace zentor
