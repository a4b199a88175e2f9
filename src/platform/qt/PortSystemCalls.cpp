#include "platform/qt/PortSystemCalls.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <termios.h>

namespace PortSystemCalls {

bool isCharacterDevice(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool processRunning(qint64 pid)
{
    // Signal 0 only asks; a process of another user's answers "not permitted".
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

void drain(qintptr handle)
{
    ::tcdrain(int(handle));
}

} // namespace PortSystemCalls
