#pragma once

#include <QHash>
#include <QString>

#include <vector>

// Text-keyed map that ignores letter case and keeps its entries in insertion order.
// Positions are stable: replacing a value keeps the entry (and its first spelling)
// where it was; only removal shifts the later entries down by one.
// Lookups go through a hash on the case-folded key, so large nodes stay linear.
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

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // Position of key, or -1.
    qsizetype indexOf(const QString &key) const
    {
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
        const QString folded = fold(key);
        const auto it = m_index.constFind(folded);
        if (it != m_index.cend()) {
            m_entries[size_t(*it)].value = v;
            return;
        }
        m_index.insert(folded, size());
        m_entries.push_back({key, v});
    }

    // Removes key; false when it was not there.
    bool remove(const QString &key)
    {
        const auto it = m_index.find(fold(key));
        if (it == m_index.end())
            return false;
        const qsizetype pos = *it;
        m_index.erase(it);
        m_entries.erase(m_entries.begin() + pos);
        for (qsizetype i = pos; i < size(); ++i)
            m_index[fold(m_entries[size_t(i)].key)] = i;
        return true;
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }

    void reserve(qsizetype n)
    {
        m_entries.reserve(size_t(n));
        m_index.reserve(n);
    }

    const QString &keyAt(qsizetype i) const { return m_entries[size_t(i)].key; }
    const T &valueAt(qsizetype i) const { return m_entries[size_t(i)].value; }

private:
    struct Entry
    {
        QString key;
        T value;
    };
    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};
