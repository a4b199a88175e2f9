#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <limits>
#include <vector>

// Text-keyed map that ignores letter case and keeps its entries in insertion order.
// Positions are stable: replacing a value keeps the entry (and its first spelling)
// where it was; only removal shifts the later entries down by one.
// Lookups in large maps go through a hash on the case-folded key, so large nodes
// do not turn loading and lookups quadratic.
template<typename T>
class PlistMap
{
public:
    // The form keys are compared in. Plain lower-case ASCII keys (the common case)
    // come back shared, without a copy.
    static QString fold(const QString &key)
    {
        for (QChar c : key) {
            const char16_t u = c.unicode();
            if (u >= 0x80 || (u >= 'A' && u <= 'Z'))
                return key.toCaseFolded();
        }
        return key;
    }

    // Equal as keys: the same text, ignoring letter case. ASCII is folded here;
    // text with other characters (some fold to ASCII letters, as KELVIN SIGN to
    // "k") is left to Qt.
    static bool sameKey(QStringView a, QStringView b)
    {
        if (a.size() != b.size())
            return false;
        if (a.data() == b.data())
            return true;
        for (qsizetype i = 0; i < a.size(); ++i) {
            const char16_t x = a[i].unicode();
            const char16_t y = b[i].unicode();
            if (x == y)
                continue;
            if ((x | y) >= 0x80)
                return a.compare(b, Qt::CaseInsensitive) == 0;
            const char16_t lower = x | 0x20;
            if (lower != (y | 0x20) || lower < u'a' || lower > u'z')
                return false;
        }
        return true;
    }

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    // Every key is the decimal text of its position ("0", "1", ... in order).
    bool sequential() const { return m_sequential; }

    // The position a decimal key names: digits only, no leading zero, at most 2^31 - 1;
    // -1 otherwise.
    static qsizetype canonicalPosition(QStringView key)
    {
        const qsizetype n = key.size();
        if (n == 0 || n > 10 || (n > 1 && key[0] == u'0'))
            return -1;
        qsizetype value = 0;
        for (QChar c : key) {
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c.unicode() - u'0');
        }
        return value <= std::numeric_limits<qint32>::max() ? value : -1;
    }

    // Position of key, or -1.
    qsizetype indexOf(const QString &key) const
    {
        if (m_sequential) {
            const qsizetype k = canonicalPosition(key);
            return k < size() ? k : -1;
        }
        if (m_index.isEmpty()) {
            for (size_t i = 0; i < m_entries.size(); ++i) {
                if (sameKey(m_entries[i].key, key))
                    return qsizetype(i);
            }
            return -1;
        }
        const auto it = m_index.constFind(fold(key));
        return it == m_index.cend() ? -1 : *it - 1;
    }
    bool contains(const QString &key) const { return indexOf(key) >= 0; }

    T value(const QString &key, const T &fallback = T()) const
    {
        const qsizetype i = indexOf(key);
        return i < 0 ? fallback : m_entries[size_t(i)].value;
    }

    // Sets the value; a new key is appended at the end. True when the key was new.
    bool insert(const QString &key, const T &v)
    {
        if (m_sequential) {
            const qsizetype k = canonicalPosition(key);
            if (k >= 0 && k < size()) {
                m_entries[size_t(k)].value = v;
                return false;
            }
            // Any other key is new here; only the next position keeps the keys sequential.
            m_entries.push_back({key, v});
            if (k != size() - 1)
                leaveSequential();
            return true;
        }
        if (m_index.isEmpty()) {
            const qsizetype i = indexOf(key);
            if (i >= 0) {
                m_entries[size_t(i)].value = v;
                return false;
            }
            m_entries.push_back({key, v});
            if (size() > LinearLimit)
                rebuildIndex();
            return true;
        }
        // One hash probe for both the lookup and the insertion (positions are stored + 1).
        qsizetype &slot = m_index[fold(key)];
        if (slot > 0) {
            m_entries[size_t(slot - 1)].value = v;
            return false;
        }
        m_entries.push_back({key, v});
        slot = size();
        return true;
    }

    // Removes key; false when it was not there.
    bool remove(const QString &key)
    {
        const qsizetype pos = indexOf(key);
        if (pos < 0)
            return false;
        m_entries.erase(m_entries.begin() + pos);
        if (m_sequential) {
            if (pos != size()) // not the last one: the later keys no longer match their positions
                leaveSequential();
            return true;
        }
        if (!m_index.isEmpty()) {
            if (size() <= LinearLimit) {
                m_index.clear();
            } else {
                m_index.remove(fold(key));
                for (qsizetype i = pos; i < size(); ++i)
                    m_index[fold(m_entries[size_t(i)].key)] = i + 1;
            }
        }
        return true;
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
        m_sequential = true;
    }

    void reserve(qsizetype n) { m_entries.reserve(size_t(n)); }

    const QString &keyAt(qsizetype i) const { return m_entries[size_t(i)].key; }
    const T &valueAt(qsizetype i) const { return m_entries[size_t(i)].value; }

private:
    struct Entry
    {
        QString key;
        T value;
    };
    // Small maps (most nodes) are searched in place; larger ones get a hash.
    // While every key is the decimal text of its position (arrays), a key's
    // position is read off the key itself and no hash is kept.
    static constexpr qsizetype LinearLimit = 8;

    void leaveSequential()
    {
        m_sequential = false;
        if (size() > LinearLimit)
            rebuildIndex();
    }

    void rebuildIndex()
    {
        m_index.clear();
        m_index.reserve(size());
        for (qsizetype i = 0; i < size(); ++i)
            m_index.insert(fold(m_entries[size_t(i)].key), i + 1);
    }

    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_index; // folded key -> position + 1; empty while the map is small
    bool m_sequential = true;          // keys are "0", "1", ... in order
};
