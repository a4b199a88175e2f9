#pragma once

// Makes the permission bits of files stop this thread as they stop any user, for this object's
// life: a test run as root (CI) otherwise reads and writes every file whatever its mode. The
// capabilities that override them leave the thread's effective set and come back afterwards
// (Linux); a thread without them needs nothing done. On other systems, or where the change is
// refused, active() is false.
class PermissionBits
{
public:
    PermissionBits();
    ~PermissionBits();
    PermissionBits(const PermissionBits &) = delete;
    PermissionBits &operator=(const PermissionBits &) = delete;

    // Whether the bits now apply to this thread.
    bool active() const { return m_active; }

private:
    bool m_active = false;
    bool m_dropped = false;
};
