#pragma once

// The kinds of device, by the byte that answers the probe (0x07, 0x01 ... 0x04 give 0 ... 4).
enum class DeviceKind { Generic = 0, RQuill = 1, Lumetta = 2, Qxl = 3, Qxl2 = 4 };

// The one kind that keeps all ten groups: the write can send them all, and the Write
// button offers the choice.
constexpr bool takesAllGroups(DeviceKind kind)
{
    return kind == DeviceKind::RQuill;
}
