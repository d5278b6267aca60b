#pragma once
// A CD drive behind Linux SG_IO (/dev/sr*): the pass-through transport.
#include "ScsiDevice.h"

#include <scsi/sg.h>
#include <string>

namespace cdlib {

// The SG_IO request for one command; `sense` must hold `senseLength` bytes. A command whose
// direction is unspecified but carries data is sent in the direction its operation implies
// (MODE SELECT sends), which is what a pass-through driver does with such requests.
sg_io_hdr_t buildSgIoHeader(const uint8_t* cdb, int cdbLength, DataDirection direction,
                            uint8_t* data, uint32_t length, unsigned timeoutSeconds, uint8_t* sense,
                            int senseLength);

// The direction the SRB flags give: in for 0x08, out for 0x10, unspecified otherwise.
DataDirection directionOfFlags(uint8_t flags);

// Whether a finished request reports a medium change (unit attention, "medium may have
// changed").
bool senseSaysMediaChanged(const sg_io_hdr_t& header);

class SgDevice final : public ScsiDevice {
public:
    explicit SgDevice(std::string path);
    ~SgDevice() override;

    bool probe() override;
    const std::array<uint8_t, 36>& inquiry() const override { return m_inquiry; }
    ScsiAddress address() const override { return m_address; }
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
    IoResult execute(const uint8_t* cdb, int cdbLength, DataDirection direction, uint8_t* data,
                     uint32_t length, unsigned timeoutSeconds) override;

private:
    int openNode() const;

    std::string m_path;
    int m_fd = -1;
    std::array<uint8_t, 36> m_inquiry{};
    ScsiAddress m_address;
};

} // namespace cdlib
