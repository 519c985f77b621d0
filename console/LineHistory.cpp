#include "LineHistory.h"

void LineHistory::append(const std::string& line)
{
    if (mEnds.size() % kBlock == 0)
        mBases.push_back(mText.size());
    mText.insert(mText.end(), line.begin(), line.end());
    // A block of lines past 4 GiB would need wider offsets; typed lines
    // never come near.
    mEnds.push_back(std::uint32_t(mText.size() - mBases.back()));
}

std::string LineHistory::operator[](std::size_t index) const
{
    const std::uint64_t begin = index == 0 ? 0 : end(index - 1);
    return std::string(mText.begin() + std::ptrdiff_t(begin),
                       mText.begin() + std::ptrdiff_t(end(index)));
}
