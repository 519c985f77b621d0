#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// Every line run in the console, oldest first, for the whole run. The lines
// are kept back to back with one offset each, in storage that grows in
// blocks, so a long session costs little more than the text itself.
class LineHistory
{
public:
    void append(const std::string& line);
    std::size_t size() const { return mEnds.size(); }
    bool empty() const { return mEnds.empty(); }
    std::string operator[](std::size_t index) const; // index < size()
    std::string back() const { return (*this)[size() - 1]; }

private:
    std::deque<char> mText;          // all lines, back to back
    std::deque<std::uint64_t> mEnds; // where each line ends in mText
};
