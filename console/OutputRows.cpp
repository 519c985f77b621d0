#include "OutputRows.h"

#include "Utf8.h"

#include <algorithm>
#include <functional>

namespace
{
constexpr const char* kCutMark = "\u2026"; // …, where a row was cut short
constexpr std::size_t kTabWidth = 4;

// The row's text as the font draws it, one string per character cell: a
// control character in caret notation (^J for a line break, as on the
// console's line) takes two cells, a tab the spaces to the next stop, and a
// byte that is not UTF-8 shows as Lua writes it in a string, \200.
std::vector<std::string> cells(std::string_view text)
{
    std::vector<std::string> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
    {
        const auto code = static_cast<unsigned char>(text[i]);
        const utf8::Character character = utf8::decode(text, i);
        if (code == '\t')
            out.resize((out.size() / kTabWidth + 1) * kTabWidth, " ");
        else if (code < 32 || code == 127)
        {
            out.emplace_back("^");
            out.emplace_back(1, char(code ^ 0x40));
        }
        else if (!character.valid)
        {
            const std::string escaped = "\\" + std::to_string(code);
            for (const char c : escaped)
                out.emplace_back(1, c);
        }
        else
            out.emplace_back(text.substr(i, character.length));
        i += character.length;
    }
    return out;
}

// The row's lines, wrapped at columns cells; a row with no text is one
// empty line.
std::vector<std::string> wrapped(const std::string& text, std::size_t columns)
{
    const std::vector<std::string> all = cells(text);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < all.size() || lines.empty(); i += columns)
    {
        std::string line;
        for (std::size_t k = i; k < std::min(all.size(), i + columns); ++k)
            line += all[k];
        lines.push_back(std::move(line));
    }
    return lines;
}

// Cut where a whole character ends, at most at bytes. A byte that is not
// UTF-8 is a whole one of its own: a row of them is cut as a row of letters.
std::size_t cutPoint(std::string_view text, std::size_t bytes)
{
    return bytes < text.size() ? utf8::characterStart(text, bytes) : text.size();
}

std::string_view firstLine(std::string_view message)
{
    return message.substr(0, message.find('\n'));
}
} // namespace

void OutputRows::write(std::string_view text)
{
    while (!text.empty())
    {
        const std::size_t lineBreak = text.find('\n');
        const std::string_view piece = text.substr(0, lineBreak);
        if (!mOpen)
        {
            add(Kind::Output, std::string());
            mOpen = true;
        }
        Row& row = mRows.back();
        if (row.text.size() < kMaxRowBytes)
        {
            const std::size_t room = kMaxRowBytes - row.text.size();
            row.text.append(piece.substr(0, cutPoint(piece, room)));
            if (piece.size() > room)
                row.text += kCutMark; // the rest of it is on standard output only
        }
        ++mChanges;
        if (lineBreak == std::string_view::npos)
            return;
        mOpen = false;
        text.remove_prefix(lineBreak + 1);
    }
}

void OutputRows::error(std::string_view context, std::string_view message)
{
    add(Kind::Error, std::string(context) + ": " + std::string(firstLine(message)));
}

// The same refusal again in this run moves its row to the bottom and counts
// there, so that one refused every frame is one row, never a flood.
void OutputRows::refusal(std::string_view context, std::string_view message)
{
    std::string text = std::string(context) + ": " + std::string(firstLine(message));
    const std::size_t hash = std::hash<std::string>()(text);
    const std::size_t reach = std::min(kCollapseReach, mRows.size() - mRunStart);
    for (std::size_t back = 1; back <= reach; ++back)
    {
        const std::size_t index = mRows.size() - back;
        Row& row = mRows[index];
        if (row.kind == Kind::Refusal && row.hash == hash && row.text == text)
        {
            Row moved = std::move(row);
            ++moved.count;
            mRows.erase(mRows.begin() + std::ptrdiff_t(index));
            mRows.push_back(std::move(moved));
            closeOpenRow();
            ++mChanges;
            return;
        }
    }
    add(Kind::Refusal, std::move(text));
}

void OutputRows::separator(std::string_view file, std::string_view time)
{
    add(Kind::Separator, "--- " + std::string(file) + "  " + std::string(time) + " ---");
    mRunStart = mRows.size() - 1;
}

void OutputRows::notice(std::string_view text)
{
    add(Kind::Notice, std::string(text));
}

void OutputRows::add(Kind kind, std::string text)
{
    closeOpenRow();
    if (text.size() > kMaxRowBytes)
    {
        text.erase(cutPoint(text, kMaxRowBytes));
        text += kCutMark;
    }
    const std::size_t hash = kind == Kind::Refusal ? std::hash<std::string>()(text) : 0;
    mRows.push_back({kind, std::move(text), 1, hash});
    if (mRows.size() > kMaxRows)
    {
        mRows.pop_front();
        mRunStart = mRunStart > 0 ? mRunStart - 1 : 0;
    }
    ++mChanges;
}

std::string OutputRows::shown(const Row& row)
{
    if (row.count > 1)
        return row.text + "  x " + std::to_string(row.count);
    return row.text;
}

void OutputRows::setView(std::size_t lines, std::size_t columns)
{
    columns = std::max<std::size_t>(columns, 1);
    if (lines == mViewLines && columns == mColumns)
        return;
    mViewLines = lines;
    mColumns = columns;
    mScroll = std::min(mScroll, totalLines() > lines ? totalLines() - lines : 0);
    ++mChanges;
}

// Only the rows that reach into the view are wrapped: a full panel costs
// what its lines cost, however many rows are kept.
std::vector<OutputRows::Line> OutputRows::visibleLines() const
{
    std::vector<Line> newestFirst;
    std::size_t skip = mScroll;
    for (auto row = mRows.rbegin(); row != mRows.rend() && newestFirst.size() < mViewLines; ++row)
    {
        const std::vector<std::string> lines = wrapped(shown(*row), mColumns);
        for (auto line = lines.rbegin(); line != lines.rend() && newestFirst.size() < mViewLines;
             ++line)
        {
            if (skip > 0)
                --skip;
            else
                newestFirst.push_back({row->kind, *line});
        }
    }
    return {newestFirst.rbegin(), newestFirst.rend()};
}

void OutputRows::scrollBack(std::size_t lines)
{
    const std::size_t total = totalLines();
    const std::size_t furthest = total > mViewLines ? total - mViewLines : 0;
    const std::size_t scroll = std::min(mScroll + lines, furthest);
    if (scroll != mScroll)
        ++mChanges;
    mScroll = scroll;
}

void OutputRows::scrollForward(std::size_t lines)
{
    const std::size_t scroll = mScroll > lines ? mScroll - lines : 0;
    if (scroll != mScroll)
        ++mChanges;
    mScroll = scroll;
}

std::size_t OutputRows::totalLines() const
{
    std::size_t total = 0;
    for (const Row& row : mRows)
        total += wrapped(shown(row), mColumns).size();
    return total;
}
