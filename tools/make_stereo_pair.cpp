// Writes a synthetic stereo pair with a known relief: a random texture (left)
// and the same texture with every pixel shifted right by the disparity of a
// dome (right), so that right(x + d(x, y), y) = left(x, y).
//
//   make_stereo_pair OUTPUT_FOLDER
//
// The dome's disparity is 8 pixels at its top and 0 on the flat ground; a
// scan with offsets 2 (left) and 10 (right) and a tilt of 10 degrees gives
// heights from 2 / 0.1743 = 11.5 (ground) to 10 / 0.1743 = 57.4 (top).
#include <Magick++.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;

int Disparity(int x, int y)
{
    const double dx = (x - kWidth / 2.0) / 60.0, dy = (y - kHeight / 2.0) / 50.0;
    const double r2 = dx * dx + dy * dy;
    return r2 >= 1.0 ? 0 : static_cast<int>(std::lround(8.0 * (1.0 - r2)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    Magick::InitializeMagick(argv[0]);
    const std::string folder = argv[1];

    // A texture wider than the picture, so the shifted copy has no holes.
    const int margin = 16;
    const int textureWidth = kWidth + margin;
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> grey(0, 255);
    std::vector<double> noise(static_cast<std::size_t>(textureWidth) * kHeight);
    for (double& v : noise) v = grey(random);
    // A light box blur gives blobs a few pixels wide, which correlate well.
    std::vector<unsigned char> texture(noise.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < textureWidth; ++x) {
            double sum = 0.0;
            int n = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const int xx = x + i, yy = y + j;
                    if (xx < 0 || yy < 0 || xx >= textureWidth || yy >= kHeight) continue;
                    sum += noise[static_cast<std::size_t>(yy) * textureWidth + xx];
                    ++n;
                }
            texture[static_cast<std::size_t>(y) * textureWidth + x] = static_cast<unsigned char>(sum / n);
        }

    std::vector<unsigned char> left(static_cast<std::size_t>(kWidth) * kHeight);
    std::vector<unsigned char> right(left.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            left[static_cast<std::size_t>(y) * kWidth + x] = texture[static_cast<std::size_t>(y) * textureWidth + x + margin];
            // Backward warp: the right pixel at x shows the left texture at x - d.
            const int d = Disparity(x, y);
            right[static_cast<std::size_t>(y) * kWidth + x] =
                texture[static_cast<std::size_t>(y) * textureWidth + x + margin - d];
        }

    Magick::Image l(kWidth, kHeight, "I", Magick::CharPixel, left.data());
    Magick::Image r(kWidth, kHeight, "I", Magick::CharPixel, right.data());
    l.depth(8);
    r.depth(8);
    l.write(folder + "/dome-left.png");
    r.write(folder + "/dome-right.png");
    return 0;
}
