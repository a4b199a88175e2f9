#pragma once

// A colour as the property lists store it: red, green and blue, 0 to 255 each. Plain
// values, so that the library needs nothing of a GUI; the widgets side converts them.
struct Rgb
{
    int red = 0;
    int green = 0;
    int blue = 0;

    friend constexpr bool operator==(const Rgb &, const Rgb &) = default;
};
