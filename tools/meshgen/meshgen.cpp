// meshgen: writes the primitive meshes (cube, sphere, torus, cone, cylinder, plane) that Vellicor
// displays.
//
// The scene is lit by white ambient light only, so every mesh carries its shading in per-vertex
// colours; the materials in media/materials/Shapes.material just pass those colours through.
// Triangles are wound counter-clockwise seen from outside, which is what the engine's default
// clockwise culling expects.

#include <OgreDataStream.h>
#include <OgreDefaultHardwareBufferManager.h>
#include <OgreException.h>
#include <OgreLogManager.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreMeshSerializer.h>
#include <OgreRoot.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct Vertex
{
    Ogre::Vector3 position;
    Ogre::Vector3 normal;
    Ogre::ColourValue colour;
};

// Triangle list; every three indices form one triangle.
struct Geometry
{
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;

    std::uint32_t add(const Vertex& v)
    {
        vertices.push_back(v);
        return static_cast<std::uint32_t>(vertices.size() - 1);
    }

    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
    {
        indices.insert(indices.end(), {a, b, c});
    }
};

struct Shape
{
    std::string fileName;
    std::string material;
    Geometry geometry;
};

// ---------------------------------------------------------------------------------------------
// Baked shading

// The hue encodes the normal direction (0.5 + 0.5 * n, lifted off zero so no channel dies) and
// a fixed "sun" in object space, above and in front of a camera on the -Z side, adds depth. The
// sun term is wrapped (half-Lambert style) so the side facing away still shows its hue.
Ogre::ColourValue shadedColour(const Ogre::Vector3& normal)
{
    static const Ogre::Vector3 kLight = Ogre::Vector3(0.35f, 0.8f, -0.5f).normalisedCopy();
    const float light = 0.7f + 0.3f * normal.dotProduct(kLight);
    const Ogre::Vector3 hue = Ogre::Vector3(0.25f) + (normal + Ogre::Vector3(1.0f)) * 0.375f;
    return Ogre::ColourValue(hue.x * light, hue.y * light, hue.z * light, 1.0f);
}

Vertex shadedVertex(const Ogre::Vector3& position, const Ogre::Vector3& normal)
{
    return {position, normal, shadedColour(normal)};
}

// ---------------------------------------------------------------------------------------------
// Shapes

struct CubeFace
{
    Ogre::Vector3 normal;
    Ogre::Vector3 up; // any direction in the face plane
    float rgb[3] = {};
};

// Opposite faces get complementary colours so any two visible faces differ clearly.
const CubeFace kCubeFaces[] = {
    {{1, 0, 0}, {0, 1, 0}, {0.90f, 0.15f, 0.15f}},  // +X red
    {{-1, 0, 0}, {0, 1, 0}, {0.10f, 0.75f, 0.80f}}, // -X cyan
    {{0, 1, 0}, {0, 0, 1}, {0.20f, 0.85f, 0.20f}},  // +Y green
    {{0, -1, 0}, {0, 0, 1}, {0.80f, 0.20f, 0.80f}}, // -Y magenta
    {{0, 0, 1}, {0, 1, 0}, {0.15f, 0.25f, 0.95f}},  // +Z blue
    {{0, 0, -1}, {0, 1, 0}, {0.95f, 0.85f, 0.10f}}, // -Z yellow
};

void addCubeFace(Geometry& g, const CubeFace& face, float half)
{
    // right = up x normal makes (right, up) a counter-clockwise basis seen from outside.
    const Ogre::Vector3 right = face.up.crossProduct(face.normal);
    const Ogre::Vector3 centre = face.normal * half;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const Ogre::ColourValue colour(face.rgb[0], face.rgb[1], face.rgb[2]);
    const auto first = static_cast<std::uint32_t>(g.vertices.size());
    for (const auto& corner : corners)
    {
        const Ogre::Vector3 p = centre + (right * corner[0] + face.up * corner[1]) * half;
        g.add({p, face.normal, colour});
    }
    g.triangle(first, first + 1, first + 2);
    g.triangle(first, first + 2, first + 3);
}

// Faces are separate quads (24 vertices) so each keeps its own flat normal and colour.
Geometry makeCube(float edge)
{
    Geometry g;
    for (const CubeFace& face : kCubeFaces)
    {
        addCubeFace(g, face, edge * 0.5f);
    }
    return g;
}

Ogre::Vector3 sphereDirection(int ring, int rings, int segment, int segments)
{
    const float polar = Ogre::Math::PI * static_cast<float>(ring) / static_cast<float>(rings);
    const float azimuth =
        Ogre::Math::TWO_PI * static_cast<float>(segment) / static_cast<float>(segments);
    return {std::sin(polar) * std::cos(azimuth), std::cos(polar),
            std::sin(polar) * std::sin(azimuth)};
}

// Latitude/longitude sphere with a single vertex at each pole, so the caps are proper triangle
// fans instead of rows of degenerate quads.
Geometry makeSphere(float radius, int segments, int rings)
{
    Geometry g;
    const std::uint32_t north = g.add(shadedVertex({0, radius, 0}, Ogre::Vector3::UNIT_Y));
    for (int ring = 1; ring < rings; ++ring)
    {
        for (int s = 0; s < segments; ++s)
        {
            const Ogre::Vector3 n = sphereDirection(ring, rings, s, segments);
            g.add(shadedVertex(n * radius, n));
        }
    }
    const std::uint32_t south =
        g.add(shadedVertex({0, -radius, 0}, Ogre::Vector3::NEGATIVE_UNIT_Y));

    // Index of the vertex at (ring, segment) for the inner rings 1..rings-1.
    auto at = [&](int ring, int s)
    { return static_cast<std::uint32_t>(1 + (ring - 1) * segments + s % segments); };
    for (int s = 0; s < segments; ++s)
    {
        g.triangle(north, at(1, s + 1), at(1, s));
        for (int ring = 1; ring < rings - 1; ++ring)
        {
            g.triangle(at(ring, s), at(ring, s + 1), at(ring + 1, s + 1));
            g.triangle(at(ring, s), at(ring + 1, s + 1), at(ring + 1, s));
        }
        g.triangle(at(rings - 1, s), at(rings - 1, s + 1), south);
    }
    return g;
}

// Ring lies in the XY plane around the Z axis, so the default camera, which
// looks along +Z, sees the hole rather than the ring's edge.
Geometry makeTorus(float majorRadius, float minorRadius, int segments, int sides)
{
    Geometry g;
    for (int s = 0; s < segments; ++s)
    {
        const float around =
            Ogre::Math::TWO_PI * static_cast<float>(s) / static_cast<float>(segments);
        const Ogre::Vector3 radial(std::cos(around), -std::sin(around), 0);
        for (int t = 0; t < sides; ++t)
        {
            const float tube =
                Ogre::Math::TWO_PI * static_cast<float>(t) / static_cast<float>(sides);
            const Ogre::Vector3 n =
                radial * std::cos(tube) + Ogre::Vector3::UNIT_Z * std::sin(tube);
            g.add(shadedVertex(radial * majorRadius + n * minorRadius, n));
        }
    }

    auto at = [&](int s, int t)
    { return static_cast<std::uint32_t>((s % segments) * sides + t % sides); };
    for (int s = 0; s < segments; ++s)
    {
        for (int t = 0; t < sides; ++t)
        {
            g.triangle(at(s, t), at(s, t + 1), at(s + 1, t + 1));
            g.triangle(at(s, t), at(s + 1, t + 1), at(s + 1, t));
        }
    }
    return g;
}

// Smooth-shaded side plus a flat base. The apex is split into one vertex per segment, each
// with the normal of its segment's middle, because a single apex normal would shade wrongly.
Geometry makeCone(float radius, float height, int segments)
{
    Geometry g;
    const float baseY = -height * 0.5f;
    const Ogre::Vector3 apex(0, height * 0.5f, 0);
    const float step = Ogre::Math::TWO_PI / static_cast<float>(segments);
    auto radial = [](float angle) { return Ogre::Vector3(std::cos(angle), 0, std::sin(angle)); };
    // Perpendicular to the slant: radial part scales with height, vertical part with radius.
    auto sideNormal = [&](float angle)
    { return (radial(angle) * height + Ogre::Vector3::UNIT_Y * radius).normalisedCopy(); };

    const std::uint32_t firstRim = static_cast<std::uint32_t>(g.vertices.size());
    for (int s = 0; s < segments; ++s)
    {
        const float angle = step * static_cast<float>(s);
        g.add(shadedVertex(radial(angle) * radius + Ogre::Vector3(0, baseY, 0), sideNormal(angle)));
    }
    for (int s = 0; s < segments; ++s)
    {
        const std::uint32_t tip =
            g.add(shadedVertex(apex, sideNormal(step * (static_cast<float>(s) + 0.5f))));
        const std::uint32_t next = firstRim + static_cast<std::uint32_t>((s + 1) % segments);
        g.triangle(firstRim + static_cast<std::uint32_t>(s), tip, next);
    }

    const std::uint32_t centre =
        g.add(shadedVertex(Ogre::Vector3(0, baseY, 0), Ogre::Vector3::NEGATIVE_UNIT_Y));
    const std::uint32_t firstBase = static_cast<std::uint32_t>(g.vertices.size());
    for (int s = 0; s < segments; ++s)
    {
        const Ogre::Vector3 p = radial(step * static_cast<float>(s)) * radius;
        g.add(shadedVertex(p + Ogre::Vector3(0, baseY, 0), Ogre::Vector3::NEGATIVE_UNIT_Y));
    }
    for (int s = 0; s < segments; ++s)
    {
        const std::uint32_t next = firstBase + static_cast<std::uint32_t>((s + 1) % segments);
        g.triangle(centre, firstBase + static_cast<std::uint32_t>(s), next);
    }
    return g;
}

// Smooth side plus two flat caps, upright about the Y axis. The rim is split between the side
// and each cap so that every part keeps its own normal and shading.
Geometry makeCylinder(float radius, float height, int segments)
{
    Geometry g;
    const float half = height * 0.5f;
    const float step = Ogre::Math::TWO_PI / static_cast<float>(segments);
    auto radial = [&](int s)
    {
        const float angle = step * static_cast<float>(s % segments);
        return Ogre::Vector3(std::cos(angle), 0, std::sin(angle));
    };

    const auto firstSide = static_cast<std::uint32_t>(g.vertices.size());
    for (int s = 0; s < segments; ++s)
    {
        const Ogre::Vector3 n = radial(s);
        g.add(shadedVertex(n * radius + Ogre::Vector3(0, -half, 0), n));
        g.add(shadedVertex(n * radius + Ogre::Vector3(0, half, 0), n));
    }
    for (int s = 0; s < segments; ++s)
    {
        const auto bottom = firstSide + static_cast<std::uint32_t>(2 * s);
        const auto nextBottom = firstSide + static_cast<std::uint32_t>(2 * ((s + 1) % segments));
        g.triangle(bottom, bottom + 1, nextBottom + 1);
        g.triangle(bottom, nextBottom + 1, nextBottom);
    }

    for (const float y : {half, -half})
    {
        const Ogre::Vector3 n = y > 0 ? Ogre::Vector3::UNIT_Y : Ogre::Vector3::NEGATIVE_UNIT_Y;
        const std::uint32_t centre = g.add(shadedVertex(Ogre::Vector3(0, y, 0), n));
        for (int s = 0; s < segments; ++s)
        {
            g.add(shadedVertex(radial(s) * radius + Ogre::Vector3(0, y, 0), n));
        }
        for (int s = 0; s < segments; ++s)
        {
            const std::uint32_t here = centre + 1 + static_cast<std::uint32_t>(s);
            const std::uint32_t next = centre + 1 + static_cast<std::uint32_t>((s + 1) % segments);
            if (y > 0)
                g.triangle(centre, next, here);
            else
                g.triangle(centre, here, next);
        }
    }
    return g;
}

// A floor: a square in the XZ plane at y = 0, seen from above (+Y), in a checker of cells x
// cells squares of two shades, so that something moving over it, the camera included, shows
// that it moves.
Geometry makePlane(float size, int cells)
{
    Geometry g;
    const float cell = size / static_cast<float>(cells);
    const float start = -size * 0.5f;
    const Ogre::ColourValue light = shadedColour(Ogre::Vector3::UNIT_Y);
    const Ogre::ColourValue dark = light * 0.7f;
    for (int row = 0; row < cells; ++row)
    {
        for (int column = 0; column < cells; ++column)
        {
            const float x0 = start + cell * static_cast<float>(column), x1 = x0 + cell;
            const float z0 = start + cell * static_cast<float>(row), z1 = z0 + cell;
            Ogre::ColourValue colour = (row + column) % 2 == 0 ? light : dark;
            colour.a = 1.0f;
            const std::uint32_t a = g.add({{x0, 0, z0}, Ogre::Vector3::UNIT_Y, colour});
            const std::uint32_t b = g.add({{x1, 0, z0}, Ogre::Vector3::UNIT_Y, colour});
            const std::uint32_t c = g.add({{x1, 0, z1}, Ogre::Vector3::UNIT_Y, colour});
            const std::uint32_t d = g.add({{x0, 0, z1}, Ogre::Vector3::UNIT_Y, colour});
            g.triangle(a, d, c);
            g.triangle(a, c, b);
        }
    }
    return g;
}

std::vector<Shape> allShapes()
{
    std::vector<Shape> shapes;
    shapes.push_back({"cube.mesh", "Vellicor/Cube", makeCube(20.0f)});
    shapes.push_back({"sphere.mesh", "Vellicor/Sphere", makeSphere(10.0f, 32, 16)});
    shapes.push_back({"torus.mesh", "Vellicor/Torus", makeTorus(10.0f, 4.0f, 48, 24)});
    shapes.push_back({"cone.mesh", "Vellicor/Cone", makeCone(10.0f, 20.0f, 48)});
    shapes.push_back({"cylinder.mesh", "Vellicor/Cylinder", makeCylinder(10.0f, 20.0f, 48)});
    shapes.push_back({"plane.mesh", "Vellicor/Plane", makePlane(100.0f, 10)});
    return shapes;
}

// A wrongly wound triangle is invisible under back-face culling and easy to miss by eye, so
// refuse to write a mesh whose face normals disagree with its vertex normals.
void checkWinding(const Shape& shape)
{
    const Geometry& g = shape.geometry;
    for (std::size_t i = 0; i + 2 < g.indices.size(); i += 3)
    {
        const Vertex& a = g.vertices[g.indices[i]];
        const Vertex& b = g.vertices[g.indices[i + 1]];
        const Vertex& c = g.vertices[g.indices[i + 2]];
        const Ogre::Vector3 face = (b.position - a.position).crossProduct(c.position - a.position);
        if (face.dotProduct(a.normal + b.normal + c.normal) <= 0.0f)
        {
            throw std::logic_error(shape.fileName + ": triangle " + std::to_string(i / 3) +
                                   " is wound clockwise seen from outside");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Engine

// The engine pieces MeshSerializer needs, without a render system or window: Root for the
// resource managers, and a software buffer manager standing in for the render system's.
class HeadlessEngine
{
public:
    explicit HeadlessEngine(const std::string& logPath)
        : logs_(std::make_unique<Ogre::LogManager>())
    {
        // Our own log keeps the engine's chatter out of the build output.
        logs_->createLog(logPath, true, false, false);
        root_ = std::make_unique<Ogre::Root>("", "", "");
        buffers_ = std::make_unique<Ogre::DefaultHardwareBufferManager>();
    }

    ~HeadlessEngine()
    {
        // Meshes own hardware buffers, which must be released while their manager exists; after
        // that the members go in reverse order, so the log outlives everything that writes to it.
        Ogre::MeshManager::getSingleton().removeAll();
    }

    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

private:
    std::unique_ptr<Ogre::LogManager> logs_;
    std::unique_ptr<Ogre::Root> root_;
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> buffers_;
};

// Submeshes refer to materials by pointer and serialise that material's name, so a missing
// material would silently come out as an empty name. The real definitions live in
// Shapes.material and are looked up when the program loads the mesh.
void declareMaterial(const std::string& name)
{
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    if (!materials.resourceExists(name, Ogre::RGN_DEFAULT))
    {
        materials.create(name, Ogre::RGN_DEFAULT);
    }
}

Ogre::MeshPtr buildMesh(const Shape& shape)
{
    declareMaterial(shape.material);
    const Geometry& g = shape.geometry;
    Ogre::ManualObject builder(shape.fileName);
    builder.estimateVertexCount(g.vertices.size());
    builder.estimateIndexCount(g.indices.size());
    builder.begin(shape.material, Ogre::RenderOperation::OT_TRIANGLE_LIST, Ogre::RGN_DEFAULT);
    for (const Vertex& v : g.vertices)
    {
        builder.position(v.position);
        builder.normal(v.normal);
        builder.colour(v.colour);
    }
    for (std::uint32_t index : g.indices)
    {
        builder.index(index);
    }
    builder.end();
    // Bounds and bounding radius are taken from the vertex positions by convertToMesh.
    return builder.convertToMesh(shape.fileName, Ogre::RGN_DEFAULT);
}

void serialise(const Ogre::Mesh& mesh, const fs::path& path)
{
    std::fstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file)
    {
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    }
    {
        // Owning the file here, rather than passing a file name to the serializer, lets a failure
        // to open or write it be reported with its cause.
        auto stream = std::make_shared<Ogre::FileStreamDataStream>(&file, false);
        Ogre::MeshSerializer().exportMesh(&mesh, stream);
        stream->close();
    }
    if (!file)
    {
        throw std::runtime_error("failed writing " + path.string());
    }
}

// Writes to a temporary name first so an interrupted run never leaves a truncated mesh that a
// build system would consider up to date.
void exportMesh(const Ogre::Mesh& mesh, const fs::path& target)
{
    const fs::path partial = fs::path(target).concat(".part");
    try
    {
        serialise(mesh, partial);
        fs::rename(partial, target);
    }
    catch (...)
    {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw;
    }
}

void writeShape(const Shape& shape, const fs::path& folder)
{
    checkWinding(shape);
    Ogre::MeshPtr mesh = buildMesh(shape);
    exportMesh(*mesh, folder / shape.fileName);
    Ogre::MeshManager::getSingleton().remove(mesh);
    std::cout << "meshgen: wrote " << (folder / shape.fileName).string() << " ("
              << shape.geometry.vertices.size() << " vertices, "
              << shape.geometry.indices.size() / 3 << " triangles)\n";
}

void prepareFolder(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder))
    {
        const std::string reason = error ? error.message() : "not a directory";
        throw std::runtime_error("cannot create output folder " + folder.string() + ": " + reason);
    }
}

int usage(std::ostream& out, int status)
{
    out << "usage: meshgen <output-folder>\n"
           "Writes cube.mesh, sphere.mesh, torus.mesh, cone.mesh, cylinder.mesh and plane.mesh\n"
           "into <output-folder>, creating it if needed.\n";
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))
    {
        return usage(std::cout, 0);
    }
    if (argc != 2 || argv[1][0] == '\0')
    {
        return usage(std::cerr, 2);
    }

    const fs::path folder = argv[1];
    const std::string log = "meshgen.log"; // in the working folder: the build's own
    try
    {
        prepareFolder(folder);
        HeadlessEngine engine(log);
        for (const Shape& shape : allShapes())
        {
            writeShape(shape, folder);
        }
    }
    catch (const Ogre::Exception& e)
    {
        std::cerr << "meshgen: error: " << e.getFullDescription() << "\n(engine log: " << log
                  << ")\n";
        return 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "meshgen: error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
