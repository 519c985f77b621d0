// Draws the program's icon, a shaded cube seen from above on one corner,
// and writes it as a Windows .ico file with one 32-bit image per size.
//
//   icongen OUTPUT.ico
//
// The drawing is made of three flat faces, each a convex quadrilateral,
// sampled 4 x 4 times per pixel so its edges are smooth at every size.

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
struct Point
{
    double x, y;
};

struct Face
{
    std::array<Point, 4> corners; // clockwise on the screen (y down)
    std::array<std::uint8_t, 3> rgb;
};

// The cube in a unit square: the top face and the two side faces that meet
// at the corner nearest the viewer, lit from above, in three oranges.
const Point kTop{0.5, 0.06}, kLeft{0.11, 0.285}, kRight{0.89, 0.285}, kCentre{0.5, 0.51},
    kLowLeft{0.11, 0.735}, kLowRight{0.89, 0.735}, kBottom{0.5, 0.96};
const std::array<Face, 3> kFaces{{
    {{kTop, kRight, kCentre, kLeft}, {0xf4, 0xb9, 0x42}},
    {{kLeft, kCentre, kBottom, kLowLeft}, {0xc9, 0x6a, 0x1b}},
    {{kCentre, kRight, kLowRight, kBottom}, {0x7a, 0x35, 0x12}},
}};

bool inside(const Face& face, Point p)
{
    for (std::size_t i = 0; i < face.corners.size(); ++i)
    {
        const Point a = face.corners[i];
        const Point b = face.corners[(i + 1) % face.corners.size()];
        if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < 0)
            return false;
    }
    return true;
}

// One image, bottom row first, as BGRA.
std::vector<std::uint8_t> draw(int size)
{
    constexpr int kSamples = 4;
    std::vector<std::uint8_t> bgra(std::size_t(size) * std::size_t(size) * 4);
    for (int row = 0; row < size; ++row)
        for (int col = 0; col < size; ++col)
        {
            std::array<int, 3> sum{};
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                {
                    const Point p{(col + (sx + 0.5) / kSamples) / size,
                                  (row + (sy + 0.5) / kSamples) / size};
                    for (const Face& face : kFaces)
                        if (inside(face, p))
                        {
                            for (std::size_t c = 0; c < 3; ++c)
                                sum[c] += face.rgb[c];
                            ++covered;
                            break;
                        }
                }
            std::uint8_t* px = &bgra[(std::size_t(size - 1 - row) * size + col) * 4];
            for (std::size_t c = 0; c < 3; ++c)
                px[2 - c] = std::uint8_t(covered ? sum[c] / covered : 0);
            px[3] = std::uint8_t(covered * 255 / (kSamples * kSamples));
        }
    return bgra;
}

void put16(std::string& out, unsigned v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

void put32(std::string& out, unsigned long v)
{
    put16(out, unsigned(v & 0xffff));
    put16(out, unsigned((v >> 16) & 0xffff));
}

// A DIB as an icon stores it: the header's height counts the colour rows
// and the mask's, then the colours, then a 1-bit mask (all shown: the
// alpha channel does the work).
std::string image(int size)
{
    const std::size_t maskRow = (std::size_t(size) + 31) / 32 * 4;
    std::string out;
    put32(out, 40);
    put32(out, unsigned(size));
    put32(out, unsigned(size * 2));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0); // uncompressed
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    const std::vector<std::uint8_t> bgra = draw(size);
    out.append(bgra.begin(), bgra.end());
    out.append(maskRow * std::size_t(size), '\0');
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
        return 2;
    }
    const std::array<int, 5> sizes{16, 24, 32, 48, 256};
    std::vector<std::string> images;
    images.reserve(sizes.size());
    for (int size : sizes)
        images.push_back(image(size));

    std::string file;
    put16(file, 0);
    put16(file, 1); // an icon
    put16(file, unsigned(sizes.size()));
    unsigned long offset = 6 + 16 * sizes.size();
    for (std::size_t i = 0; i < sizes.size(); ++i)
    {
        file += char(sizes[i] == 256 ? 0 : sizes[i]); // 0 stands for 256
        file += char(sizes[i] == 256 ? 0 : sizes[i]);
        file += char(0); // no palette
        file += char(0);
        put16(file, 1);  // planes
        put16(file, 32); // bits per pixel
        put32(file, images[i].size());
        put32(file, offset);
        offset += images[i].size();
    }
    for (const std::string& img : images)
        file += img;

    std::ofstream out(argv[1], std::ios::binary);
    out.write(file.data(), std::streamsize(file.size()));
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "icongen: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
