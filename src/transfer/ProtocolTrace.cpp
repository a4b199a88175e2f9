/*
 * Both calls emit only while m_on is set, else nothing happens.
 */
#include "transfer/ProtocolTrace.h"

void ProtocolTrace::show()
{
    if (m_on)
        emit shown();
}

void ProtocolTrace::add(const QString &entry, bool scroll)
{
    if (m_on)
        emit entryAdded(entry, scroll);
}
