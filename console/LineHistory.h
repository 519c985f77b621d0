#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Every line run in the console, oldest first, for the whole run. The lines
// are kept back to back in storage that grows in blocks, with a 4-byte end
// offset per line relative to a 64-bit base every kBlock lines, so a long
// session costs little more than the text itself.
class LineHistory
{
public:
    void append(const std::string& line);
    std::size_t size() const { return mEnds.size(); }
    bool empty() const { return mEnds.empty(); }
    std::string operator[](std::size_t index) const; // index < size()
    std::string back() const { return (*this)[size() - 1]; }

private:
    static constexpr std::size_t kBlock = 1024;

    std::uint64_t end(std::size_t index) const { return mBases[index / kBlock] + mEnds[index]; }

    std::deque<char> mText;            // all lines, back to back
    std::vector<std::uint64_t> mBases; // where each block of kBlock lines starts in mText
    std::deque<std::uint32_t> mEnds;   // where each line ends, from its block's base
};
