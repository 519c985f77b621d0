#include "OutputRows.h"

#include "Utf8.h"

#include <algorithm>
#include <functional>
#include <limits>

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

// How many cells cells(text) makes, without making them.
std::size_t cellCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();)
    {
        const auto code = static_cast<unsigned char>(text[i]);
        const utf8::Character character = utf8::decode(text, i);
        if (code == '\t')
            count = (count / kTabWidth + 1) * kTabWidth;
        else if (code < 32 || code == 127)
            count += 2;
        else if (!character.valid)
            count += 1 + std::to_string(code).size();
        else
            ++count;
        i += character.length;
    }
    return count;
}

std::size_t lineCount(std::size_t cellsOfText, std::size_t columns)
{
    return std::max<std::size_t>(1, (cellsOfText + columns - 1) / columns);
}

// What follows a collapsed refusal's text: its count, and whether the
// refusals it stands for named different things (the text is the newest's).
std::string countSuffix(const OutputRows::Row& row)
{
    if (row.count <= 1)
        return {};
    return "  x " + std::to_string(row.count) + (row.varied ? " (last shown)" : "");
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

void cut(std::string& text)
{
    if (text.size() > OutputRows::kMaxRowBytes)
    {
        text.erase(cutPoint(text, OutputRows::kMaxRowBytes));
        text += kCutMark;
    }
}

// The first levels of the traceback the message handler put after the
// message, each a line as Lua writes it (a tab, then where and what).
std::vector<std::string> tracebackLevels(std::string_view message)
{
    std::vector<std::string> levels;
    const std::string_view heading = "\nstack traceback:\n";
    const std::size_t at = message.rfind(heading);
    if (at == std::string_view::npos)
        return levels;
    std::string_view rest = message.substr(at + heading.size());
    while (!rest.empty() && levels.size() < OutputRows::kTracebackLevels)
    {
        const std::size_t end = rest.find('\n');
        std::string level(rest.substr(0, end));
        cut(level);
        levels.push_back(std::move(level));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return levels;
}

// The key of a refusal: what ran, the place and function as they are, and
// the reason with what stood inside its double quotes left out.
void sameRefusal(std::string& key, std::string_view context, std::string_view message,
                 std::size_t reasonAt)
{
    reasonAt = std::min(reasonAt, message.size());
    key.assign(context);
    key += '\0';
    key.append(message.substr(0, reasonAt));
    bool quoted = false;
    for (const char c : message.substr(reasonAt))
    {
        if (c == '"')
            quoted = !quoted;
        if (!quoted || c == '"')
            key += c;
    }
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
        recount(row);
        ++mChanges;
        if (lineBreak == std::string_view::npos)
            return;
        mOpen = false;
        text.remove_prefix(lineBreak + 1);
    }
}

void OutputRows::error(std::string_view context, std::string_view message)
{
    Row& row = add(Kind::Error, std::string(context) + ": " + std::string(firstLine(message)));
    row.detail = tracebackLevels(message);
    atNewest(); // what went wrong is seen at once, however far back the user was
}

// The same refusal again in this run moves its row to the bottom and counts
// there, so that one refused every frame is one row, never a flood, and one
// refused for each of many names is one row too. The keys and the text are
// made in room kept from the refusal before: the same refusal a thousand
// times a frame allocates nothing.
void OutputRows::refusal(std::string_view context, std::string_view message, std::size_t reasonAt)
{
    message = firstLine(message);
    sameRefusal(mSame, context, message, reasonAt);
    const std::size_t hash = std::hash<std::string>()(mSame);
    const std::size_t reach = std::min(kCollapseReach, mRows.size() - mRunStart);
    for (std::size_t back = 1; back <= reach; ++back)
    {
        const std::size_t index = mRows.size() - back;
        Row& row = mRows[index];
        if (row.kind != Kind::Refusal || row.hash != hash || row.same != mSame)
            continue;
        const bool scrolled = mScroll > 0;
        if (scrolled) // the row leaves its place: the view stays on the rows it shows
        {
            std::size_t below = 0;
            for (std::size_t k = index + 1; k < mRows.size(); ++k)
                below += mRows[k].lines;
            if (below + row.lines <= mScroll)
                mScroll -= row.lines;
            else if (below < mScroll)
                mScroll = below;
            mTotalLines -= row.lines;
            row.lines = 0;
        }
        mText.assign(context).append(": ").append(message);
        cut(mText);
        row.varied = row.varied || mText != row.text;
        row.text.swap(mText);
        ++row.count;
        if (back > 1)
        {
            Row moved = std::move(row);
            mRows.erase(mRows.begin() + std::ptrdiff_t(index));
            mRows.push_back(std::move(moved));
        }
        if (scrolled)
        {
            Row& moved = mRows.back();
            moved.lines = linesOf(moved);
            mTotalLines += moved.lines;
            mScroll += moved.lines;
        }
        closeOpenRow();
        ++mChanges;
        return;
    }
    Row& row = add(Kind::Refusal, std::string(context) + ": " + std::string(message));
    row.same = mSame;
    row.hash = hash;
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

void OutputRows::clear()
{
    mRows.clear();
    mOpen = false;
    mRunStart = 0;
    atNewest();
    ++mChanges;
}

OutputRows::Row& OutputRows::add(Kind kind, std::string text)
{
    closeOpenRow();
    cut(text);
    Row row;
    row.kind = kind;
    row.text = std::move(text);
    mRows.push_back(std::move(row));
    if (mScroll > 0)
    {
        Row& row = mRows.back();
        row.lines = linesOf(row);
        mTotalLines += row.lines;
        mScroll += row.lines;
    }
    if (mRows.size() > kMaxRows)
    {
        if (mScroll > 0)
            mTotalLines -= mRows.front().lines;
        mRows.pop_front();
        mRunStart = mRunStart > 0 ? mRunStart - 1 : 0;
        if (mScroll > 0)
            mScroll = std::min(mScroll, furthest());
    }
    ++mChanges;
    return mRows.back();
}

std::string OutputRows::shown(const Row& row)
{
    return row.text + countSuffix(row);
}

std::string OutputRows::markerText(std::size_t newer)
{
    return "--- " + std::to_string(newer) + (newer == 1 ? " newer row" : " newer rows") +
           " below: End shows the newest ---";
}

std::size_t OutputRows::linesOf(const Row& row) const
{
    std::size_t lines = lineCount(cellCount(row.text) + countSuffix(row).size(), mColumns);
    for (const std::string& level : row.detail)
        lines += lineCount(cellCount(level), mColumns);
    return lines;
}

void OutputRows::recount(Row& row)
{
    if (mScroll == 0)
        return;
    const std::size_t before = row.lines;
    row.lines = linesOf(row);
    mTotalLines = mTotalLines + row.lines - before;
    mScroll = mScroll + row.lines - before;
}

void OutputRows::countAll()
{
    mTotalLines = 0;
    for (Row& row : mRows)
    {
        row.lines = linesOf(row);
        mTotalLines += row.lines;
    }
}

void OutputRows::atNewest()
{
    if (mScroll != 0)
        ++mChanges;
    mScroll = 0;
}

std::size_t OutputRows::rowLinesInView() const
{
    return mScroll > 0 && mViewLines >= 2 ? mViewLines - 1 : mViewLines;
}

// Scrolled back, the marker takes the view's last line.
std::size_t OutputRows::furthest() const
{
    if (mTotalLines <= mViewLines)
        return 0;
    return mTotalLines - (mViewLines >= 2 ? mViewLines - 1 : mViewLines);
}

void OutputRows::setView(std::size_t lines, std::size_t columns)
{
    columns = std::max<std::size_t>(columns, 1);
    if (lines == mViewLines && columns == mColumns)
        return;
    mViewLines = lines;
    mColumns = columns;
    if (mScroll > 0)
    {
        countAll();
        mScroll = std::min(mScroll, furthest());
    }
    ++mChanges;
}

// Only the rows that reach into the view are wrapped: a full panel costs
// what its lines cost, however many rows are kept.
std::vector<OutputRows::Line> OutputRows::visibleLines() const
{
    std::vector<Line> newestFirst;
    const std::size_t wanted = rowLinesInView();
    if (wanted < mViewLines)
        newestFirst.push_back({Kind::Marker, markerText(newerRows()).substr(0, mColumns)});
    const std::size_t all = newestFirst.size() + wanted;
    std::size_t skip = mScroll;
    for (auto row = mRows.rbegin(); row != mRows.rend() && newestFirst.size() < all; ++row)
    {
        std::vector<std::string> lines = wrapped(shown(*row), mColumns);
        for (const std::string& level : row->detail)
        {
            std::vector<std::string> more = wrapped(level, mColumns);
            lines.insert(lines.end(), more.begin(), more.end());
        }
        for (auto line = lines.rbegin(); line != lines.rend() && newestFirst.size() < all; ++line)
        {
            if (skip > 0)
                --skip;
            else
                newestFirst.push_back({row->kind, *line});
        }
    }
    return {newestFirst.rbegin(), newestFirst.rend()};
}

std::size_t OutputRows::newerRows() const
{
    std::size_t below = 0, rows = 0;
    for (auto row = mRows.rbegin(); row != mRows.rend() && below < mScroll; ++row, ++rows)
        below += row->lines;
    return rows;
}

void OutputRows::scrollBack(std::size_t lines)
{
    if (mScroll == 0)
        countAll();
    const std::size_t most = furthest();
    const std::size_t scroll = mScroll + std::min(lines, most);
    if (std::min(scroll, most) != mScroll)
        ++mChanges;
    mScroll = std::min(scroll, most);
}

void OutputRows::scrollForward(std::size_t lines)
{
    if (mScroll <= lines)
    {
        atNewest();
        return;
    }
    mScroll -= lines;
    ++mChanges;
}

void OutputRows::scrollToOldest()
{
    scrollBack(std::numeric_limits<std::size_t>::max()); // furthest() keeps it within the rows
}

void OutputRows::scrollToNewest()
{
    atNewest();
}
