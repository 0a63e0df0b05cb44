/*
 * Moves the calling thread into a new network namespace and brings up its loopback by reading the
 * flags of "lo" and writing them back with IFF_UP added.
 */
#include "testing/OwnNetwork.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace travok::testing {

bool EnterOwnNetwork()
{
    if (unshare(CLONE_NEWNET) != 0)
        return false;
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = control >= 0 && ioctl(control, SIOCGIFFLAGS, &request) == 0
                    && (request.ifr_flags |= IFF_UP, ioctl(control, SIOCSIFFLAGS, &request) == 0);
    close(control);
    // The namespace has already been entered at this point, so a failure here throws instead of
    // returning false.
    if (!up)
        throw std::runtime_error("cannot bring up the loopback of a new network namespace");
    return true;
}

}  // namespace travok::testing
