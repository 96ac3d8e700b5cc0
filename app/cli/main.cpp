/*
 * Sets the user's locale, derives the number format from it, then lets RunCalc determine the exit
 * status.
 */
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/calccli.h"
#include "model/core/notation.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    qm::SetNumberFormat(qm::NumberFormatFromCLocale());
    std::vector<std::string> args(argv + 1, argv + argc);
    return qm::RunCalc(args, std::cout, std::cerr);
}
