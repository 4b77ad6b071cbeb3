#pragma once
// A selection mask as the image window keeps one: black, with yellow as the
// fill colour (what counts as selected); `selected` lists the yellow pixels.
#include <Magick++.h>

#include <utility>
#include <vector>

inline Magick::Image MakeMask(int columns, int rows, const std::vector<std::pair<int, int>>& selected)
{
    Magick::Image mask(Magick::Geometry(columns, rows), Magick::Color("black"));
    mask.fillColor(Magick::Color("yellow"));
    for (auto [x, y] : selected) mask.pixelColor(x, y, Magick::Color("yellow"));
    return mask;
}
