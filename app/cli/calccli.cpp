/*
 * Carries one run from arguments to text and exit status. The string overload parses, reads the
 * circuit and builds the output; a caught error empties the output, so no half result remains. The
 * stream overload calls it and writes what it returned.
 */
#include "app/cli/calccli.h"

#include <exception>
#include <ostream>

#include "app/cli/calcdesign.h"
#include "app/cli/calcoptions.h"
#include "app/cli/calcoutput.h"
#include "model/core/printable.h"

namespace qm {

int RunCalc(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    out.clear();
    err.clear();
    try {
        TCalcOptions o;
        if (ParseCalcArgs(args, o, out)) {
            TCalcCircuit circuit = ReadCalcCircuit(o);
            out = o.steps ? StepsOutput(o, circuit) : CalcOutput(o, circuit.circuit, CalcDesign(circuit, o));
            err = circuit.messages;
        }
    } catch (const CalcInputError& e) {
        out.clear();
        err = "quillmark-calc: " + e.message + "\n";
        return 2;
    } catch (const std::exception& e) {
        out.clear();
        err = "quillmark-calc: " + MessageText(e.what(), 200) + "\n";
        return 2;
    }
    return 0;
}

int RunCalc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::string text, messages;
    const int status = RunCalc(args, text, messages);
    err << messages;
    if (status != 0)
        return status;
    out << text;
    // Flushing first brings a failure of buffered output, such as a full disk, into the stream
    // state tested next.
    out.flush();
    if (!out) {
        err << CalcWriteFailed;
        return 2;
    }
    return 0;
}

} // namespace qm
