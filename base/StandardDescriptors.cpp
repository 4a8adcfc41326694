#include "base/StandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

bool OpenClosedStandardDescriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is the closed one itself, since those below it are open.
        const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) return false;
        if (opened != descriptor) {
            ::dup2(opened, descriptor);
            ::close(opened);
        }
    }
    return true;
}
