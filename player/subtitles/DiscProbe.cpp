#include "fcVideoLoader.h"

#include <QFile>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

TDriveDisc DriveDiscStatus(const QString& device) {
    // Non-blocking: an optical drive without a disc would otherwise refuse the open, or spin up.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return TDriveDisc::NotOptical;
    struct stat info {};
    TDriveDisc result = TDriveDisc::NotOptical;
    if (::fstat(fd, &info) == 0 && S_ISBLK(info.st_mode)) {
        // Drives of other kinds refuse the request; only an optical drive answers it.
        const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
        if (status >= 0)
            result = status == CDS_DISC_OK ? TDriveDisc::Disc : TDriveDisc::NoDisc;
    }
    ::close(fd);
    return result;
}
