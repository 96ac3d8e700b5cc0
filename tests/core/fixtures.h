#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/core/catalogue.h"
#include "model/core/notation.h"
#include "model/core/symbol.h"

namespace qm::test {

// Starts from a "." locale and leaves the number format as it found it.
class PointLocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GetNumberFormat();
        SetNumberFormat({'.', ','});
    }
    void TearDown() override { SetNumberFormat(saved); }
    static void UseComma() { SetNumberFormat({',', '.'}); }
    TNumberFormat saved;
};

// A private component list with the default catalogue, in a "." locale.
class CatalogueTest : public PointLocaleTest {
protected:
    void SetUp() override
    {
        PointLocaleTest::SetUp();
        BuildCatalogue(list);
    }
    TSymbolList list;
};

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace qm::test
