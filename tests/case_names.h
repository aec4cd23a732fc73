// Every table of cases names its rows: the name is the test's own, and is
// what GoogleTest shows where it prints the parameter.
#ifndef DROMLISH_TESTS_CASE_NAMES_H
#define DROMLISH_TESTS_CASE_NAMES_H

#include <ostream>
#include <string>

// In the file's own unnamed namespace, beside its tables' row types, where
// GoogleTest's lookup finds it.
namespace {

template <typename row>
auto operator<<(std::ostream &os, const row &r) -> decltype(os << r.name)
{
    return os << r.name;
}

// The test name of a row: INSTANTIATE_TEST_SUITE_P(cases, suite, rows, by_name()).
struct by_name {
    template <typename param_info>
    std::string operator()(const param_info &info) const
    {
        return info.param.name;
    }
};

}  // namespace

#endif
