// Readable printing, for test names and failure messages, of the system's records that
// tests take as parameters, and case names made from how a case prints.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "core/loader.h"

inline void PrintTo(const data_file& d, std::ostream* os) { *os << d.name; }

// A parameterised case's name: the case as it prints, each run of other characters than
// letters and digits one underscore, a minus sign before a digit "minus".
struct printed_name {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const
    {
        const std::string text = ::testing::PrintToString(info.param);
        std::string name;
        for (std::size_t i = 0; i < text.size(); i++) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (std::isalnum(c)) {
                name += static_cast<char>(c);
                continue;
            }
            if (!name.empty() && name.back() != '_')
                name += '_';
            if (c == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))
                name += "minus";
        }
        while (!name.empty() && name.back() == '_')
            name.pop_back();
        return name.empty() ? "case" + std::to_string(info.index) : name;
    }
};
