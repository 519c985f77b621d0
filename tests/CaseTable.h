#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// A table of cases that one fixture runs, each case named:
//
//   struct ScaleCase { const char* chunk; Ogre::Vector3 expected; };
//   using SetScaleCalls = CaseTable<ScriptTest, ScaleCase>;
//   TEST_P(SetScaleCalls, ...) { ... GetParam().chunk ... }
//   INSTANTIATE_TEST_SUITE_P(Sizes, SetScaleCalls, ::testing::Values(...), caseName);
//
// A case goes by its `name`, or else by its `chunk` (the Lua it runs); a
// case with neither needs a PrintTo of its own, or the table does not
// compile. A failure prints the case after "where GetParam() =", and the
// test is named by it (caseName: the `name`, else the case as it prints),
// so a failing row says which it is twice; a table instantiated without
// caseName fails every test it runs. A table that needs no fixture:
// CaseTable<::testing::Test, Case>.

namespace casetable
{
template <typename Case> auto nameOf(const Case& c, int) -> decltype(std::string_view(c.name))
{
    return c.name;
}
template <typename Case> auto nameOf(const Case& c, long) -> decltype(std::string_view(c.chunk))
{
    return c.chunk;
}

template <typename Case, typename = void> struct HasName : std::false_type
{
};
template <typename Case>
struct HasName<Case, std::void_t<decltype(nameOf(std::declval<const Case&>(), 0))>> : std::true_type
{
};

// gtest looks for a case's own printer the way this does: by the case's
// namespace alone.
template <typename Case, typename = void> struct HasPrintTo : std::false_type
{
};
template <typename Case>
struct HasPrintTo<Case, std::void_t<decltype(PrintTo(std::declval<const Case&>(),
                                                     std::declval<std::ostream*>()))>>
    : std::true_type
{
};

// A named case prints as its name.
template <typename Case, std::enable_if_t<HasName<Case>::value, int> = 0>
std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << nameOf(c, 0);
}

// The name as gtest takes it in a test's name: letters, digits and single
// underscores for anything else ("minus" for a number's sign), at most 60
// characters.
inline std::string testName(std::string_view text)
{
    std::string name;
    for (std::size_t i = 0; i < text.size() && name.size() < 60; ++i)
    {
        const char c = text[i];
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (c == '-' && i + 1 < text.size() &&
                 std::isdigit(static_cast<unsigned char>(text[i + 1])))
            name += name.empty() || name.back() == '_' ? "minus" : "_minus";
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    name.resize(std::min<std::size_t>(name.size(), 60));
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "case" : name;
}

template <typename Case, typename = void> struct HasNameMember : std::false_type
{
};
template <typename Case>
struct HasNameMember<Case,
                     std::void_t<decltype(std::string_view(std::declval<const Case&>().name))>>
    : std::true_type
{
};

// A test is named by its case's `name`, else by the case as it prints.
template <typename Param> std::string baseName(const Param& param)
{
    if constexpr (HasNameMember<Param>::value)
        return testName(param.name);
    else
        return testName(::testing::PrintToString(param));
}
} // namespace casetable

// gtest finds that printer by argument-dependent lookup, in the namespace
// that declares the case: the test file's own or its unnamed one.
using casetable::operator<<;
namespace
{
using casetable::operator<<;
} // namespace

// Names each test of a table by its case: INSTANTIATE_TEST_SUITE_P's last
// argument. Cases whose names come out alike are told apart by _2, _3, ...
// (gtest names one instantiation's tests in order, from index 0).
struct CaseName
{
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const
    {
        static std::set<std::string> taken;
        if (info.index == 0)
            taken.clear();
        const std::string base = casetable::baseName(info.param);
        std::string name = base;
        for (int n = 2; !taken.insert(name).second; ++n)
            name = base + "_" + std::to_string(n);
        return name;
    }
};
inline constexpr CaseName caseName{};

template <typename Fixture, typename Case>
class CaseTable : public Fixture, public ::testing::WithParamInterface<Case>
{
    static_assert(casetable::HasName<Case>::value || casetable::HasPrintTo<Case>::value,
                  "a case table's case needs a `name`, a `chunk` or a PrintTo");

public:
    CaseTable()
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string named = test.substr(test.rfind('/') + 1);
        const std::string base = casetable::baseName(this->GetParam());
        if (named != base && named.rfind(base + "_", 0) != 0)
            ADD_FAILURE() << "the test " << test << " is not named by its case " << base
                          << ": give INSTANTIATE_TEST_SUITE_P caseName as its last argument";
    }
};
