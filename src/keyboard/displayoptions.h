#pragma once

// The system's accessibility display options as the keyboard's views read them.
struct DisplayOptions
{
    bool reduceMotion = false;
    bool reduceTransparency = false;
    bool increaseContrast = false;
    bool differentiateWithoutColor = false;
    friend bool operator==(const DisplayOptions&, const DisplayOptions&) = default;
};
