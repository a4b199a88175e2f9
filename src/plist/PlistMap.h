#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <vector>

// Text-keyed map that ignores letter case and keeps its entries in insertion order.
// Positions are stable: replacing a value keeps the entry (and its first spelling)
// where it was; only removal shifts the later entries down by one.
// Lookups in large maps go through a hash on the case-folded key, so large nodes
// do not turn loading and lookups quadratic.
template <typename T>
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

    // Equal as keys: the same text, ignoring letter case.
    static bool sameKey(QStringView a, QStringView b)
    {
        return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
    }

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // Position of key, or -1.
    qsizetype indexOf(const QString &key) const
    {
        if (m_index.isEmpty()) {
            for (size_t i = 0; i < m_entries.size(); ++i) {
                if (sameKey(m_entries[i].key, key))
                    return qsizetype(i);
            }
            return -1;
        }
        const auto it = m_index.constFind(fold(key));
        return it == m_index.cend() ? -1 : *it;
    }
    bool contains(const QString &key) const { return indexOf(key) >= 0; }

    T value(const QString &key, const T &fallback = T()) const
    {
        const qsizetype i = indexOf(key);
        return i < 0 ? fallback : m_entries[size_t(i)].value;
    }

    // Sets the value; a new key is appended at the end.
    void insert(const QString &key, const T &v)
    {
        const qsizetype i = indexOf(key);
        if (i >= 0) {
            m_entries[size_t(i)].value = v;
            return;
        }
        m_entries.push_back({key, v});
        if (!m_index.isEmpty())
            m_index.insert(fold(key), size() - 1);
        else if (size() > LinearLimit)
            rebuildIndex();
    }

    // Removes key; false when it was not there.
    bool remove(const QString &key)
    {
        const qsizetype pos = indexOf(key);
        if (pos < 0)
            return false;
        m_entries.erase(m_entries.begin() + pos);
        if (!m_index.isEmpty()) {
            if (size() <= LinearLimit) {
                m_index.clear();
            } else {
                m_index.remove(fold(key));
                for (qsizetype i = pos; i < size(); ++i)
                    m_index[fold(m_entries[size_t(i)].key)] = i;
            }
        }
        return true;
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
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
    static constexpr qsizetype LinearLimit = 8;

    void rebuildIndex()
    {
        m_index.clear();
        m_index.reserve(size());
        for (qsizetype i = 0; i < size(); ++i)
            m_index.insert(fold(m_entries[size_t(i)].key), i);
    }

    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_index; // folded key -> position; empty while the map is small
};
