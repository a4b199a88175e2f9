/*
 * On Linux, the constructor removes the two capabilities that bypass file permission checks from
 * the thread's effective set. The destructor gives them back, but only when the constructor itself
 * dropped them. Elsewhere both do nothing and active() stays false.
 */
#include "PermissionBits.h"

#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool capabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}
}

PermissionBits::PermissionBits()
{
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data))
        return;
    // Neither capability is in effect, so the bits already apply and there is nothing to drop or
    // restore.
    if ((data[0].effective & kOverrides) == 0) {
        m_active = true;
        return;
    }
    data[0].effective &= ~kOverrides;
    m_dropped = m_active = setCapabilities(data);
}

PermissionBits::~PermissionBits()
{
    if (!m_dropped)
        return;
    __user_cap_data_struct data[2] = {};
    if (capabilities(data)) {
        // Masking with the permitted set brings back only what the thread may still hold.
        data[0].effective |= kOverrides & data[0].permitted;
        setCapabilities(data);
    }
}
#else
PermissionBits::PermissionBits() = default;
PermissionBits::~PermissionBits() = default;
#endif
