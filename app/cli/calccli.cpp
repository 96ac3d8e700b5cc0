#include "app/cli/calccli.h"

#include <exception>
#include <ostream>

#include "app/cli/calcdesign.h"
#include "app/cli/calcoptions.h"
#include "app/cli/calcoutput.h"
#include "model/core/printable.h"

namespace qm {

int RunCalc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::string text;
    try {
        TCalcOptions o;
        if (ParseCalcArgs(args, o, text)) {
            TCalcCircuit circuit = ReadCalcCircuit(o);
            text = o.steps ? StepsOutput(o, circuit) : CalcOutput(o, circuit.circuit, CalcDesign(circuit, o));
            err << circuit.messages;
        }
    } catch (const CalcInputError& e) {
        err << "quillmark-calc: " << e.message << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "quillmark-calc: " << MessageText(e.what(), 200) << "\n";
        return 2;
    }
    out << text;
    out.flush();
    if (!out) {
        err << "quillmark-calc: cannot write to standard output\n";
        return 2;
    }
    return 0;
}

} // namespace qm
