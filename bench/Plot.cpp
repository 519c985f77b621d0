/*
 * Draws cost curves as a PNG by writing a gnuplot script next to it and running gnuplot on that
 * script. The curves are written first as named data blocks, then each panel plots the blocks that
 * belong to it. A failure is reported on the error stream and as a false result, not as an
 * exception.
 */
#include "Benchmarks.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <vector>

namespace
{
// Medians in microseconds with their intervals as error bars, N on a
// logarithmic axis; the program's curves solid, the engine's dashed.
void writeScript(std::ostream& out, const std::vector<CostCurve>& curves,
                 const std::string& pngFile)
{
    std::vector<std::string> panels;
    // Only the last panel is compared, so curves of one panel must be adjacent: A, A, B makes two
    // panels, but A, B, A makes three and draws A twice.
    for (const CostCurve& c : curves)
        if (panels.empty() || panels.back() != c.panel)
            panels.push_back(c.panel);

    for (std::size_t i = 0; i < curves.size(); ++i)
    {
        out << "$c" << i << " << EOD\n";
        for (const CostCurve::Point& p : curves[i].points)
            out << p.n << " " << p.cost.median * 1e6 << " " << p.cost.low * 1e6 << " "
                << p.cost.high * 1e6 << "\n";
        out << "EOD\n";
    }
    out << "set terminal pngcairo size " << 560 * panels.size() << ",420 font 'DejaVu Sans,10'\n"
        << "set output '" << pngFile << "'\n"
        << "set logscale x\nset logscale y\nset grid\nset key top left\n"
        << "set xlabel 'objects in the scene (N)'\nset ylabel 'microseconds'\n"
        << "set format x '10^{%L}'\nset xrange [500:200000]\n"
        << "set multiplot layout 1," << panels.size() << "\n";
    for (const std::string& panel : panels)
    {
        out << "set title '" << panel << "'\nplot ";
        bool first = true;
        int colour = 1;
        for (std::size_t i = 0; i < curves.size(); ++i)
        {
            if (curves[i].panel != panel)
                continue;
            // A title that begins with "engine" selects the dashed style and the shift, so the
            // wording of titles matters here.
            const bool engine = curves[i].title.rfind("engine", 0) == 0;
            // The engine's points a little to the right, so that the bars stay apart.
            out << (first ? "" : ", ") << "$c" << i << " using ($1*" << (engine ? 1.05 : 1.0)
                << "):2:3:4 with yerrorlines lw 2 pt 7 dt " << (engine ? 2 : 1) << " lc "
                << (colour + 1) / 2 << " title '" << curves[i].title << "'";
            first = false;
            ++colour;
        }
        out << "\n";
    }
    out << "unset multiplot\n";
}
} // namespace

bool drawCostPlot(const std::vector<CostCurve>& curves, const std::string& pngFile)
{
    const std::string script = pngFile + ".gp";
    {
        // The inner block closes the file, flushing the script to disk before gnuplot reads it.
        std::ofstream out(script);
        writeScript(out, curves, pngFile);
        if (!out)
        {
            std::cerr << "plot not drawn: cannot write " << script << "\n";
            return false;
        }
    }
    const int status = std::system(("gnuplot '" + script + "'").c_str());
    if (status != 0)
    {
        std::cerr << "plot not drawn: gnuplot failed on " << script
                  << " (is gnuplot-nox installed?)\n";
        return false;
    }
    return true;
}
