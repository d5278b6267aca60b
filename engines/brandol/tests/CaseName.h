#pragma once
// Table rows of the engine's tests print and name their cases by their `name` field.
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace brandol::test {

template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

} // namespace brandol::test
