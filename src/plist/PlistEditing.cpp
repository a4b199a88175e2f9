// Tree editing: moving, copying and renaming entries, whole subtrees included.
#include "plist/PlistDict.h"

#include "plist/PlistNames.h"

#include <utility>
#include <vector>

using namespace PlistNames;

namespace {

bool isCopyableType(QStringView type)
{
    for (const QString *known : {&kString, &kInteger, &kReal, &kBoolean, &kDate, &kData, &kDict, &kArray}) {
        if (sameText(type, *known))
            return true;
    }
    return false;
}

bool isWithin(const plistDict *node, const plistDict *ancestor)
{
    for (; node; node = node->parent) {
        if (node == ancestor)
            return true;
    }
    return false;
}

} // namespace

QString plistDict::copyProblem(const QString &key, plistDict *destination, const QString &target) const
{
    // Walks the source subtree beside the destination's entries it would land on:
    // every type must be one the library can copy, and an entry already in the
    // way must be of the same kind (containers are then merged). Read-only, and
    // the source side always goes deeper, so overlapping trees end too.
    struct Check
    {
        const plistDict *from;
        const QString *key;
        const plistDict *into; // the node the entry lands in, nullptr when it is new
        const QString *target;
    };
    std::vector<Check> pending{{this, &key, destination, &target}};
    while (!pending.empty()) {
        const Check c = pending.back();
        pending.pop_back();
        const QString type = c.from->types.value(*c.key);
        if (!isCopyableType(type))
            return QStringLiteral("Unknown Type: ") + *c.key + QStringLiteral(" is a ") + type;
        const bool container = isContainerType(type);
        const plistDict *landing = nullptr;
        if (c.into && !c.into->isArray && c.into->types.contains(*c.target)) {
            const QString present = c.into->types.value(*c.target);
            // Data replaces any scalar, as SetData does; never a container, whose
            // contents would be lost.
            const bool fits = sameText(present, type) || (sameText(type, kData) && !isContainerType(present));
            if (!fits) {
                if (container) {
                    return (sameText(type, kArray) ? QStringLiteral("Array exists: ")
                                                   : QStringLiteral("Child exists: "))
                        + *c.target + QStringLiteral(" already exists");
                }
                return QStringLiteral("Type Mismatch: ") + *c.target + QStringLiteral(" is a ") + present;
            }
            if (container)
                landing = c.into->findChild(*c.target);
        }
        if (!container)
            continue;
        if (const plistDict *node = c.from->findChild(*c.key)) {
            for (qsizetype i = 0; i < node->types.size(); ++i) {
                const QString &k = node->types.keyAt(i);
                pending.push_back({node, &k, landing, &k});
            }
        }
    }
    return QString();
}

void plistDict::copyEntry(const QString &key, plistDict *destination, const QString &target,
                          std::vector<std::pair<plistDict *, plistDict *>> &pending)
{
    const QString type = types.value(key);
    if (isContainerType(type)) {
        const bool array = sameText(type, kArray);
        plistDict *into = nullptr;
        if (destination->isArray) {
            into = destination->appendContainer(array);
        } else if (destination->types.contains(target)) {
            into = destination->findChild(target); // same kind: merged
        } else {
            if (array)
                destination->AddArray(target);
            else
                destination->AddChild(target);
            into = destination->findChild(target);
        }
        plistDict *from = findChild(key);
        if (from && into)
            pending.emplace_back(from, into);
        return;
    }
    // Value texts are copied as they stand: a number or date read back and
    // written again could come out different (wider than 32 bits, unreadable).
    const QString value = values.value(key);
    if (destination->isArray)
        destination->appendScalar(typeName(type), value);
    else if (sameText(type, kData))
        destination->SetData(target, value);
    else
        destination->setScalar(target, typeName(type), value);
}

void plistDict::copyTree(const QString &key, plistDict *destination, const QString &target)
{
    std::vector<std::pair<plistDict *, plistDict *>> pending;
    copyEntry(key, destination, target, pending);
    while (!pending.empty()) {
        const auto [from, into] = pending.back();
        pending.pop_back();
        const qsizetype n = from->types.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QString k = from->types.keyAt(i);
            from->copyEntry(k, into, k, pending);
        }
    }
}

void plistDict::Move(const QString &key, plistDict *destination, bool removeSource, const QString &newName)
{
    SetError(false, QString());
    if (!destination) {
        SetError(true, QStringLiteral("Destination is nil"));
        return;
    }
    if (!types.contains(key)) {
        SetError(true, QStringLiteral("Source does not exist."));
        return;
    }
    const QString target = newName.isEmpty() ? key : newName;
    // Onto itself under its own key: copying it and then removing it would lose it.
    if (destination == this && !isArray && PlistMap<bool>::sameKey(target, key))
        return;

    const QString problem = copyProblem(key, destination, target);
    if (!problem.isEmpty()) {
        SetError(true, problem);
        return;
    }

    const plistDict *source = findChild(key);
    const plistDict *landing = destination->isArray ? nullptr : destination->findChild(target);
    const bool destinationInside = source && isWithin(destination, source);
    if (destinationInside && removeSource) {
        SetError(true, QStringLiteral("Destination is inside ") + key);
        return;
    }
    if (destinationInside || (source && landing && isWithin(source, landing))) {
        // The copy would grow the tree it is read from: copy a snapshot instead.
        plistDict snapshot;
        copyTree(key, &snapshot, key);
        snapshot.copyTree(key, destination, target);
    } else {
        copyTree(key, destination, target);
    }
    SetError(false, QString());
    if (removeSource)
        Remove(key);
}

void plistDict::Move(const QString &key, plistDict *destination)
{
    Move(key, destination, true, QString());
}

void plistDict::Copy(const QString &key, plistDict *destination)
{
    Move(key, destination, false, QString());
}

void plistDict::Rename(const QString &oldKey, const QString &newKey)
{
    SetError(false, QString());
    if (types.contains(newKey)) {
        SetError(true, QStringLiteral("Key ") + newKey + QStringLiteral(" already exists."));
        return;
    }
    Move(oldKey, this, true, newKey);
}
