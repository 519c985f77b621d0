#include "LineHistory.h"

void LineHistory::append(const std::string& line)
{
    mText.insert(mText.end(), line.begin(), line.end());
    mEnds.push_back(mText.size());
}

std::string LineHistory::operator[](std::size_t index) const
{
    const std::uint64_t begin = index == 0 ? 0 : mEnds[index - 1];
    const auto first = mText.begin() + std::ptrdiff_t(begin);
    return std::string(first, mText.begin() + std::ptrdiff_t(mEnds[index]));
}
