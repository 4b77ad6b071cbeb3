#pragma once
// What the selection tools and the selection commands do to a mask, without
// any window: the drag's picture points, the shapes drawn into the mask, the
// move, invert, the threshold load, the crop and the length-scale label.
#include "workspace/core/ImageDocument.h"

#include <Magick++.h>

#include <string>

namespace workspace {

// The tools, as the main window's mask_tool holds them.
constexpr int kLineTool = 0;
constexpr int kRectangleTool = 1;
constexpr int kEllipseTool = 2;

// The picture points of a shape: where the press was and where the release.
struct DragPoints {
    int anchor_x = 0;
    int anchor_y = 0;
    int end_x = 0;
    int end_y = 0;
    bool operator==(const DragPoints&) const = default;
};

// The points a released drag covers, per axis: an end past the anchor comes
// back by one, otherwise the anchor goes back by one (also when the two are
// equal). A drag from 10 to 20 or from 20 to 10 covers 10 to 19.
DragPoints AdjustDrag(DragPoints drag);

// The ellipse in the bounding box of the adjusted points: half the extents by
// truncating integer division, centre at anchor + half, radii their sizes.
struct EllipseShape {
    int centre_x = 0;
    int centre_y = 0;
    int radius_x = 0;
    int radius_y = 0;
    bool operator==(const EllipseShape&) const = default;
};
EllipseShape EllipseOf(const DragPoints& adjusted);

// The length of the line between the adjusted points, in picture pixels.
double LineLength(const DragPoints& adjusted);

// ---- Control pixels and the rubber band ----

// The picture pixel under control pixel X at that zoom: floor(X / zoom).
int PictureCoordinate(int control, float zoom);
// The first control pixel that shows picture pixel p: the smallest X whose
// picture pixel is p or more.
int FirstControlPixel(int picture, float zoom);

// The rubber band while the mouse is at the drag's end after a press at its
// anchor (picture points, before AdjustDrag): it covers the control pixels
// that a release there would select, no more. A rectangle or an ellipse
// lies in the inclusive control box left..right, top..bottom; a line runs
// from (x0, y0) to (x1, y1), both ends included. Nothing is shown while the
// mouse is back on the press point: that release is a click.
struct RubberBand {
    bool shown = false;
    int tool = kRectangleTool;
    int left = 0, top = 0, right = 0, bottom = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
RubberBand BandOf(int tool, const DragPoints& drag, float zoom);

// Draws the tool's shape between the adjusted points into the mask: in
// "black" when subtracting, else in "yellow". Equal points set that one pixel
// (nothing when it lies outside the mask). Rectangles are drawn with min/max
// corners; one column wide or one row high they are set directly, since the
// library fills none at stroke width 0. The fill colour is "yellow" again
// afterwards, also when the library throws.
void CommitShape(Magick::Image& mask, int tool, const DragPoints& adjusted, bool subtract);

// Shifts the selection by (dx, dy) pixels through `work`, which afterwards
// holds the shifted mask too: selected pixels past an edge are lost,
// uncovered pixels unselected.
void ShiftMask(Magick::Image& mask, Magick::Image& work, int dx, int dy);

// "black" pixels become "yellow", every other pixel "black".
void InvertMask(Magick::Image& mask);

// The mask from the source's dark pixels: the source (a copy in RGB) is
// composited onto the mask at (0, 0), then every pixel whose 8-bit red is
// below 128 becomes "yellow" and every other "black". The caller makes sure
// that both have the same size.
void LoadMaskFromPicture(Magick::Image& mask, const Magick::Image& source);

// The crop geometry of inclusive bounds.
Magick::Geometry CropGeometry(const SelectionRect& bounds);
// Crops the picture and the mask to the bounds, leaving no page offset
// behind (some formats would write it into the file).
void CropToBounds(Magick::Image& picture, Magick::Image& mask, const SelectionRect& bounds);

// ---- Length scale ----

// The longest leading part of the text that forms a decimal number with "."
// as its point ("12.5abc" reads 12.5, "1.2.3" reads 1.2); 0 when there is none.
double ReadLeadingNumber(const std::string& text);

// "Scale: " + the scale with 4 significant digits + " pixels/" + unit.
std::string ScaleLabelText(double scale, const std::string& unit);

// The Set Scale dialog's computation: with a known distance that reads 0
// nothing changes (false); otherwise scale := distance / known and the label
// text follows.
bool ComputeScale(const std::string& distance_text, const std::string& known_text, const std::string& unit,
                  double& scale, std::string& label);

} // namespace workspace
